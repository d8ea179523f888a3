// The owner of the test programs' precompiled headers (tests/support/precompiled.h).
