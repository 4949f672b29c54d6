# The shared start of the cross-builds (web/build.sh, windows/build.sh), sourced by them:
#   cross_build_start NAME MOST_JOBS HELP_LINES "$@"
# NAME goes before every message ("web", "windows") and names the build folder $out
# (build-NAME in the repository's root $root, made the current folder; the logs go to
# $out/logs/); MOST_JOBS is the most compile jobs at once ($jobs); HELP_LINES the lines of
# the script's opening comment that --help shows ("2,10"). The script's arguments follow:
# --no-install and --tests (into $install and $tests). Then step, logged,
# cross_build_packages, source_of and libxmp_objects serve the build.

# Progress, with the seconds since the start.
step() { echo "$build_name: $* ($((SECONDS - started)) s)"; }

# Runs a step with its output in a log; on failure the log's end is shown.
logged() {
  local log=$out/logs/$1.log; shift
  if ! "$@" >"$log" 2>&1; then
    echo "$build_name: failed: $* (log: $log)" >&2
    tail -30 "$log" >&2
    exit 1
  fi
}

cross_build_start() {
  build_name=$1 most_jobs=$2 help_lines=$3
  shift 3
  local script
  script=$(realpath "$0")
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cd "$root"
  out=$root/build-$build_name
  install=1
  tests=0
  local a
  for a in "$@"; do
    case $a in
      --no-install) install=0 ;;
      --tests) tests=1 ;;
      --help|-h) sed -n "$help_lines"p "$script" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *) echo "$0: unknown option \"$a\" (try --help)" >&2; exit 1 ;;
    esac
  done
  mkdir -p "$out/logs"
  jobs=$(nproc); [ "$jobs" -gt "$most_jobs" ] && jobs=$most_jobs
  started=$SECONDS
  source "$root/scripts/packages.sh"
}

# The build's packages and those of `kind` (scripts/packages.sh), unless --no-install; the
# source packages come from Debian's own archive: a deb-src copy of its deb entries.
cross_build_packages() {
  [ "$install" = 1 ] || return 0
  step "packages"
  local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/kuvakalastamo-src.sources >/dev/null
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee /etc/apt/sources.list.d/kuvakalastamo-src.list >/dev/null
    fi
    logged apt-update $sudo apt-get update
  fi
  ensure_packages build
  ensure_packages "$1"
}

# A Debian source package, unpacked into $out/sources/PACKAGE/ once: the version of the
# native -dev package DEV where the archive has it, else the archive's. Prints its folder.
source_of() {
  local package=$1 dev=$2 version dir
  version=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null || true)
  dir=$(find "$out/sources/$package" -maxdepth 1 -mindepth 1 -type d 2>/dev/null | head -1)
  if [ -z "$dir" ]; then
    rm -rf "$out/sources/$package" && mkdir -p "$out/sources/$package"
    local log=$out/logs/$package-source.log
    (cd "$out/sources/$package" && { apt-get source "$package${version:+=$version}" || apt-get source "$package"; }) >"$log" 2>&1 ||
      { echo "$build_name: cannot get $package's Debian source (log: $log)" >&2; tail -20 "$log" >&2; exit 1; }
    dir=$(find "$out/sources/$package" -maxdepth 1 -mindepth 1 -type d | head -1)
  fi
  echo "$dir"
}

# The object files of libxmp's source folder DIR, one a line, from its own makefile fragments.
libxmp_objects() {
  printf 'include src/Makefile\ninclude src/loaders/Makefile\ninclude src/loaders/prowizard/Makefile\ninclude src/depackers/Makefile\nprint:\n\t@echo $(OBJS) $(PROWIZARD_OBJS) $(DEPACKER_OBJS)\n' > "$out/libxmp-list.mk"
  (cd "$1" && make -s -f "$out/libxmp-list.mk" print | tr ' ' '\n' | grep '\.o$')
}
