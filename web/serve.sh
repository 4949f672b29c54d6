#!/usr/bin/env bash
# Serves the site web/build.sh made (build-web/site/) on 127.0.0.1: web/serve.sh [PORT]
# (default 8000). Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in --help|-h) sed -n 2,3p "$0" | sed 's/^# //'; exit 0 ;; esac
site=build-web/site
[ -f "$site/index.html" ] || { echo "serve: no site in $site: run web/build.sh first" >&2; exit 1; }
exec node web/serve.mjs "$site" "${1:-8000}"
