"""The project's interview service for a benchmark: started on a free port
with a key file of its own, its standard error kept in the folder given."""
import os, pathlib, subprocess
from process_group import end_group

SERVICE_KEY = "bench-key-0123456789abcdef"


def tail(path, lines=30):
    try:
        return "\n".join(pathlib.Path(path).read_text(errors="replace").splitlines()[-lines:])
    except OSError:
        return ""


class InterviewService:
    """The project's interview service on a free port, with a key file."""

    def __init__(self, build, folder):
        key = folder / "service.key"
        key.write_text(SERVICE_KEY + "\n")
        key.chmod(0o600)
        self.log = folder / "interview.log"
        with open(self.log, "wb") as err:
            self.proc = subprocess.Popen(
                [str(build / "services" / "interview" / "orvik-interview-service"), "--key-file", str(key), "--port", "0",
                 "--state-dir", str(folder / "interview-state")],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, start_new_session=True)
        line = self.proc.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError(f"the interview service printed no port: {tail(self.log)}")
        self.port = int(line)

    def terminate(self, limit=15):
        """SIGTERM, then its exit status text, or None when it did not end."""
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            return self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        end_group(self.proc)
