# Sourced by the build, run and test scripts: what the checkout's path
# allows the tools to do.

# buildable_path FOLDER: fails, saying which character and why, when the
# folder's path (as given or with its links resolved) holds one CMake cannot
# build in: "#" (CMake names no file of a custom command or target with it),
# ";" (CMake splits lists at it), a backslash (CMake takes it for a folder
# separator), "$(" (CMake hands it to Ninja unquoted: in its own rules as
# "$(NAME)", a variable of make, and in the file names of the fuzz targets'
# objects, whose sources lie outside their project's folder) or "${" (also
# after a name, as in "$ENV{": the files CMake writes to try the compiler
# read it as a variable).
buildable_path() {
  local path char name cmake_variable='\$[A-Za-z0-9_]*\{'
  for path in "$1" "$(cd "$1" 2>/dev/null && pwd -P)"; do
    for char in '#' ';' '\' '$(' '${'; do
      if [ "$char" = '${' ]; then
        [[ $path =~ $cmake_variable ]] || continue
        char=${BASH_REMATCH[0]}
      fi
      [[ $path == *"$char"* ]] || continue
      name="\"$char\""
      [ "$char" != '\' ] || name='a backslash ("\")'
      echo "The checkout's path holds $name, in which CMake cannot build: $path" >&2
      echo "Clone it into a folder whose path has no \"#\", \";\", backslash, \"\$(\" or \"\${\"." >&2
      return 1
    done
  done
}

# cache_base FOLDER: the compiler cache's base folder for a checkout there,
# which lets checkouts in other folders share entries: the folder itself,
# or the nearest one above whose path holds no "$", which the cache would
# read as a variable; none when only "/" is left.
cache_base() {
  local dir=$1
  while [[ $dir == *'$'* ]]; do dir=${dir%/*}; done
  printf '%s\n' "$dir"
}
