#!/usr/bin/env bash
# One-time (idempotent) set-up of a Debian machine for building and testing
# Brindlecast: Debian packages, the FerretDB test server and pymongo.
# A second run finds everything present and downloads nothing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

say() { printf 'setup: %s\n' "$*"; }

debian_packages=(
  build-essential cmake ninja-build pkg-config ccache python3
  zlib1g-dev libpcre2-dev libjpeg62-turbo-dev libcurl4-openssl-dev
  qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libzip-dev clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core locales
)

missing=()
for p in "${debian_packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    :
  else
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  say "Debian packages: all present"
else
  say "Debian packages: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A non-English locale, so tests can show that the process locale changes nothing.
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  say "locale de_DE.UTF-8: present"
else
  say "locale de_DE.UTF-8: generating"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi

# The Go toolchain comes with the machine, not from Debian.
if ! command -v go >/dev/null 2>&1; then
  echo "setup: 'go' is not on the PATH. Install the Go toolchain (1.21 or newer) and run this script again." >&2
  exit 1
fi

# Read the version into a variable first: a pipe into grep -q could end the
# server's output early and fail the script under pipefail.
ferretdb_version=""
[ -x "$FERRETDB_BIN" ] && ferretdb_version="$("$FERRETDB_BIN" --version 2>/dev/null || true)"
if [[ "$ferretdb_version" == *"$FERRETDB_VERSION"* ]]; then
  say "FerretDB $FERRETDB_VERSION: present"
else
  # The release's module lacks the generated version file that its main
  # package insists on, so it is built from a copy of the module with that
  # file written in.
  say "FerretDB $FERRETDB_VERSION: building from the Go module proxy"
  mod_dir="$(GOFLAGS=-mod=mod GOTOOLCHAIN=local go mod download -json "github.com/FerretDB/FerretDB@$FERRETDB_VERSION" \
             | python3 -c 'import json,sys; print(json.load(sys.stdin)["Dir"])')"
  src="$TOOLS_DIR/src/ferretdb-$FERRETDB_VERSION"
  rm -rf "$src"; mkdir -p "$TOOLS_DIR/src" "$TOOLS_DIR/bin"
  cp -r "$mod_dir" "$src"; chmod -R u+w "$src"
  echo "$FERRETDB_VERSION" >"$src/build/version/version.txt"
  (cd "$src" && GOFLAGS=-mod=mod GOTOOLCHAIN=local go build -o "$FERRETDB_BIN" ./cmd/ferretdb)
  "$FERRETDB_BIN" --version | sed -n 1p
fi

if python3 -c 'import pymongo' >/dev/null 2>&1; then
  say "pymongo: present"
else
  say "pymongo: installing with pip"
  python3 -m pip install --quiet --disable-pip-version-check pymongo
fi
