#!/usr/bin/env bash
# Sets up what is missing, builds, starts three local FerretDB servers (one
# without authentication, one whose set-up user lives in the database the
# tests log on to, one whose user lives in "admin" as on most real servers),
# runs every test and stops the servers, also when tests fail. Prints the
# time each stage took. Arguments go to ctest (for example -L 'unit|server').
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

stage_start=$(date +%s)
stage_done() {  # name
  local now; now=$(date +%s)
  echo "test.sh: $1 took $(( now - stage_start )) s"
  stage_start=$now
}

bash "$here/setup.sh"
stage_done "set-up"
bash "$here/build.sh"
stage_done "build ($BUILD_DIR)"

export BRINDLECAST_RUN_DIR="$BUILD_DIR/servers"
TEST_USER="brindle"
TEST_PASSWORD="brindle-secret-$$"
TEST_DB="brindleauth"

cleanup() {
  stage_done "tests"
  bash "$here/server.sh" stop plain || true
  bash "$here/server.sh" stop auth || true
  bash "$here/server.sh" stop adminauth || true
}
trap cleanup EXIT

read -r plain_port _ < <(bash "$here/server.sh" start plain)
read -r auth_port _ < <(bash "$here/server.sh" start auth --auth "$TEST_USER" "$TEST_PASSWORD" "$TEST_DB")
read -r admin_port _ < <(bash "$here/server.sh" start adminauth --auth "$TEST_USER" "$TEST_PASSWORD" admin)
echo "test.sh: FerretDB on 127.0.0.1:$plain_port (no auth), 127.0.0.1:$auth_port (auth)" \
     "and 127.0.0.1:$admin_port (auth, user in admin)"

export BRINDLECAST_TEST_SERVERS=1
export BRINDLECAST_TEST_HOST=127.0.0.1
export BRINDLECAST_TEST_PORT="$plain_port"
export BRINDLECAST_TEST_AUTH_PORT="$auth_port"
export BRINDLECAST_TEST_USER="$TEST_USER"
export BRINDLECAST_TEST_PASSWORD="$TEST_PASSWORD"
export BRINDLECAST_TEST_AUTH_DB="$TEST_DB"
export BRINDLECAST_TEST_ADMIN_AUTH_PORT="$admin_port"

# An independent client checks that the servers answer and that the set-up
# users log on with SCRAM-SHA-1 on their databases.
python3 "$here/check_servers.py"

cd "$BUILD_DIR"
ctest --output-on-failure -j "${BRINDLECAST_JOBS:-$(nproc)}" "$@"
