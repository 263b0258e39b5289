#!/usr/bin/python3
"""The URL tests' FTP server on 127.0.0.1 at a free port (user "tl", password "secret").

Writes "port pid" to the file named by its first argument once it listens; its root is the
folder named by the second, and every command it receives is appended to <root>/../ftp.log.
It ends by itself after 120 seconds in case nobody stops it.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class LoggingHandler(FTPHandler):
    def on_connect(self):
        pass

    def pre_process_command(self, line, cmd, arg):
        with open(LOG, "a") as f:
            f.write(cmd + "\n")
        return super().pre_process_command(line, cmd, arg)


root = os.path.abspath(sys.argv[2])
LOG = os.path.join(os.path.dirname(root), "ftp.log")
authorizer = DummyAuthorizer()
authorizer.add_user("tl", "secret", root, perm="elradfmw")
LoggingHandler.authorizer = authorizer
LoggingHandler.banner = "test server ready"
server = FTPServer(("127.0.0.1", 0), LoggingHandler)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(f"{server.address[1]} {os.getpid()}\n")
os.rename(sys.argv[1] + ".part", sys.argv[1])
threading.Timer(120, server.close_all).start()
server.serve_forever(handle_exit=False)
