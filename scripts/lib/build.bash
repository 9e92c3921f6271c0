# Sourced by the scripts that build into build/ (run-main, test, package): one configuration for
# all of them, so that each builds only what the others have not built yet.
#
# configure_build DIR [CMAKE ARGUMENT]...: configures DIR with the project's options and the
# arguments given (a sanitizer, say); warnings are errors everywhere.
#
# Debug information is -g1: line tables and function names, which is what the hang watchdog's
# stacks and the sanitizers' reports print, without the descriptions of every type and variable
# that -g adds. Those made a quarter of the compile time (Boost.Beast and Asio above all) and
# kept a first run from showing its window within minutes; configure a build of your own with -g
# to inspect variables in a debugger.
configure_build() {
  local dir=$1 root flags="-O2 -g1 -DNDEBUG"
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  cmake -S "$root" -B "$dir" -G Ninja -DCORVANTA_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    "$@" >/dev/null
}

# What scripts/run-main runs, and what the packages hold: the launcher, its logging and collector
# modules, and the update service. The sample player is a script in the sample release.
main_targets=(corvanta-updater corvanta_logging_module corvanta_collector_module
  corvanta-update-service)
