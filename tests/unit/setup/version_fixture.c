/* A library that carries nothing but a version block, for reading that block back. */
int talvex_version_fixture;
