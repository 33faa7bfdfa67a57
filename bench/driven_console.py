"""The shipped console driven from a benchmark: orvik-desktop-driven (the
real shell, command table, states and embedded page, plus the test driver)
with the driver's socket as its fd 3, or the console itself (orvik-desktop,
which carries no driver) with the same driver preloaded, reaching a socket of
the benchmark's; one JSON request line each way, as
desktop/tests/window/driver/driver.h describes."""
import json, os, select, socket, tempfile, time

# the product as it ships: the driver is preloaded into it
PRODUCT = "product"


def start_console(exe, env, log, driver_fd=None):
    """Starts `exe` in a session of its own, its output to `log` (or nowhere),
    `driver_fd` as its fd 3 when given; returns its pid."""
    pid = os.fork()
    if pid == 0:
        if driver_fd is not None:
            os.dup2(driver_fd, 3)
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        out = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600) if log else devnull
        os.dup2(devnull, 0)
        os.dup2(out, 1)
        os.dup2(out, 2)
        os.execve(exe, [exe], env)
    return pid


class Driven:
    """The driven console and its driver socket: one JSON line each way."""

    def __init__(self, build, env, log=None, console=None):
        """`log`, when given, is the file the console's output goes to;
        `console` PRODUCT drives orvik-desktop itself."""
        self.start = time.monotonic()
        self.pending, self.next_id = b"", 0
        if console == PRODUCT:
            self._preloaded(build, env, log)
            return
        ours, theirs = socket.socketpair()
        self.sock = ours
        env = dict(env, ORVIK_DRIVER_FD="3")
        exe = str(build / "desktop" / "orvik-desktop-driven")
        # fd 3 of the child is the driver's end
        self.pid = start_console(exe, env, log, driver_fd=theirs.fileno())
        theirs.close()
        self.status = None  # the wait status once reaped

    def _preloaded(self, build, env, log):
        folder = tempfile.mkdtemp(prefix="orvik-driver-")
        path = os.path.join(folder, "driver.sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(1)
        env = dict(env, LD_PRELOAD=str(build / "desktop" / "liborvik-driver-preload.so"), ORVIK_DRIVER_SOCKET=path)
        env.pop("ORVIK_DRIVER_FD", None)
        exe = str(build / "desktop" / "orvik-desktop")
        self.pid, self.status = start_console(exe, env, log), None
        try:
            listener.settimeout(60)
            self.sock, _ = listener.accept()
            self.sock.settimeout(None)
        except OSError:
            self.stop()
            raise RuntimeError(f"{exe} did not reach its preloaded driver")
        finally:
            listener.close()
            os.unlink(path)
            os.rmdir(folder)

    def request(self, message, limit=30.0):
        self.next_id += 1
        message["id"] = self.next_id
        self.sock.sendall((json.dumps(message) + "\n").encode())
        deadline = time.monotonic() + limit
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                answer = json.loads(line)
                if answer.get("id") != self.next_id:
                    continue
                if "err" in answer:
                    raise RuntimeError(f"the page answered with an error: {answer['err']}")
                return answer.get("ok")
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise RuntimeError(f"the page did not answer {message['op']} within {limit:.0f} s")
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the console ended")
            self.pending += data

    def eval(self, script, limit=30.0):
        return self.request({"op": "eval", "script": script}, limit)

    def poll(self):
        """The console's wait status once it has ended, else None."""
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status

    def close(self, limit):
        """Closes the driver's side, which ends the console as a user's quit
        does; its wait status once it has ended within `limit` seconds, else
        None (it is still running)."""
        self.sock.close()
        deadline = time.monotonic() + limit
        while self.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.status

    def stop(self):
        if hasattr(self, "sock"):
            self.sock.close()
        try:
            os.killpg(self.pid, 9)
        except ProcessLookupError:
            pass
        if self.status is None:
            self.status = os.waitpid(self.pid, 0)[1]
