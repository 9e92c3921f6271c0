# Sourced by the scripts that build into build/ (run-main, test, package): one configuration for
# all of them, so that each builds only what the others have not built yet.
#
# configure_build DIR [CMAKE ARGUMENT]...: configures DIR with the project's options and the
# arguments given (a sanitizer, say); warnings are errors everywhere.
configure_build() {
  local dir=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  cmake -S "$root" -B "$dir" -G Ninja -DCORVANTA_WERROR=ON "$@" >/dev/null
}

# What scripts/run-main runs, and what the packages hold: the launcher, its logging and collector
# modules, and the update service. The sample player is a script in the sample release.
main_targets=(corvanta-updater corvanta_logging_module corvanta_collector_module
  corvanta-update-service)
