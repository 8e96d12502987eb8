# Sourced by lint.sh and format.sh: the project's C++ files, NUL-separated; those in git and those
# not yet added, less what .gitignore leaves out (build trees, node_modules).
cpp_sources() {
  local f
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    while IFS= read -r -d '' f; do if [[ -f $f ]]; then printf '%s\0' "$f"; fi; done
}
