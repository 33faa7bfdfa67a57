"""A PulseAudio server of the soak's own, as the window tests keep one
(desktop/tests/window/support/pulse_server.cpp): the console's microphone is
the monitor of a null sink a recording is played into, its speaker a second
null sink, so what it plays never reaches its microphone. The server lives in
a temporary folder and answers only on its socket there; hand `address` to
the console as PULSE_SERVER."""
import os, pathlib, shutil, subprocess, tempfile, time
from process_group import end_group


class PulseAudio:
    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="orvik-pulse-"))
        for sub in ("home", "run"):
            (self.folder / sub).mkdir()
        self.address = f"unix:{self.folder / 'native'}"
        env = dict(os.environ, HOME=str(self.folder / "home"), XDG_RUNTIME_DIR=str(self.folder / "run"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log_path = self.folder / "pulse.log"
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                 "--log-target=stderr",
                 "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.folder / 'native'}",
                 "-L", "module-null-sink sink_name=microphone_feed rate=16000 channels=1",
                 "-L", "module-remap-source master=microphone_feed.monitor source_name=microphone",
                 "-L", "module-null-sink sink_name=speaker",
                 "-L", "module-always-sink"],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        for _ in range(100):
            if self._client("pactl", "set-default-source", "microphone") == 0 and \
                    self._client("pactl", "set-default-sink", "speaker") == 0:
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        why = self.log_path.read_text(errors="replace")
        self.stop()
        raise RuntimeError(f"the PulseAudio server did not start: {why}")

    def _client(self, *args, capture=False):
        done = subprocess.run([args[0], "-s", self.address, *args[1:]], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE if capture else subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.stdout.decode() if capture else done.returncode

    def recordings(self):
        """How many record streams clients have open (the remapped
        microphone's own stream, of a module, does not count)."""
        lines = self._client("pactl", "list", "short", "source-outputs", capture=True).splitlines()
        # index, source, client ("-" for a module), driver, format
        return sum(1 for line in lines if len(line.split("\t")) > 2 and line.split("\t")[2] != "-")

    def say(self, wav):
        """Plays the WAV into the microphone at its own pace; returns once it has been played."""
        if self._client("paplay", "--device=microphone_feed", str(wav)) != 0:
            raise RuntimeError(f"paplay could not play {wav}")

    def stop(self):
        end_group(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)
