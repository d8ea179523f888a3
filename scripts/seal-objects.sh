# For the scripts that build seal sources outside CMake (fuzzing, benchmarks): each source built
# on its own with the instruction set and the stack safety that seal/CMakeLists.txt gives it.
# Source it, then:
#   talvex_seal_objects <object dir> <compiler> [flags...] -- <sources...>
# prints the object files, one a line.
talvex_seal_objects() {
  local out=$1 cc=() src obj safety="" extra pids=() objs=()
  shift
  while [ "$1" != -- ]; do cc+=("$1"); shift; done
  shift
  case ${cc[0]} in *mingw*) safety="-mstackrealign -Wa,-muse-unaligned-vector-move" ;; esac
  mkdir -p "$out"
  for src in "$@"; do
    case $(basename "$src") in
      base64_vector_avx2.cpp) extra="-mavx2 $safety" ;;
      base64_vector_ssse3.cpp) extra="-mssse3 $safety" ;;
      base64_vector_level.cpp) extra="-mxsave" ;;
      *) extra="" ;;
    esac
    obj="$out/$(basename "$src" .cpp).o"
    # shellcheck disable=SC2086
    "${cc[@]}" $extra -c "$src" -o "$obj" &
    pids+=($!)
    objs+=("$obj")
  done
  for src in "${pids[@]}"; do wait "$src" || return 1; done
  printf '%s\n' "${objs[@]}"
}
