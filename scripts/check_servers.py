"""Checks with pymongo that the test servers started by test.sh are usable."""
import os
import sys

from pymongo import MongoClient

host = os.environ["BRINDLECAST_TEST_HOST"]
plain = MongoClient(host, int(os.environ["BRINDLECAST_TEST_PORT"]), serverSelectionTimeoutMS=10000)
plain.admin.command("ping")
auth = MongoClient(
    host,
    int(os.environ["BRINDLECAST_TEST_AUTH_PORT"]),
    username=os.environ["BRINDLECAST_TEST_USER"],
    password=os.environ["BRINDLECAST_TEST_PASSWORD"],
    authSource=os.environ["BRINDLECAST_TEST_AUTH_DB"],
    authMechanism="SCRAM-SHA-1",
    serverSelectionTimeoutMS=10000,
)
auth[os.environ["BRINDLECAST_TEST_AUTH_DB"]].command("ping")
admin_port = os.environ.get("BRINDLECAST_TEST_ADMIN_AUTH_PORT")
if admin_port:
    admin = MongoClient(
        host,
        int(admin_port),
        username=os.environ["BRINDLECAST_TEST_USER"],
        password=os.environ["BRINDLECAST_TEST_PASSWORD"],
        authSource="admin",
        authMechanism="SCRAM-SHA-1",
        serverSelectionTimeoutMS=10000,
    )
    admin.admin.command("ping")
print("check_servers: the servers answer; SCRAM-SHA-1 log-on of the set-up users works")
sys.exit(0)
