#!/usr/bin/env python3
"""The drawing benchmarks' figure of the machine's other load (bench/other_load.py):
the benchmark's own processes never count as others, a spinning process is seen
in the machine's busy time, and the program form answers as the module does."""
import json, pathlib, subprocess, sys, unittest

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"
sys.path.insert(0, str(BENCH))
import other_load  # noqa: E402

T = other_load.TICKS
# name, busy ticks over the window, the benchmark's own ticks, seconds, others' cores, comparable
CASES = [
    ("a benchmark taking 3 cores on an otherwise idle machine", 35 * T, 30 * T, 10, 0.5, True),
    ("a benchmark taking 12 cores beside others taking 2", 140 * T, 120 * T, 10, 2.0, True),
    ("a light benchmark beside others taking 2.5 cores", 26 * T, 1 * T, 10, 2.5, False),
    ("own ticks read a little past the machine's", 10 * T, 10 * T + 3, 10, 0.0, True),
]


class OtherLoad(unittest.TestCase):
    def test_cases(self):
        for name, busy, ours, seconds, cores, comparable in CASES:
            with self.subTest(name):
                got = other_load.others(0, busy, ours, seconds)
                self.assertAlmostEqual(got, cores, places=6)
                self.assertEqual(other_load.comparable(got), comparable)
                program = subprocess.run([sys.executable, BENCH / "other_load.py", "others", "0", str(busy), str(ours), str(seconds)],
                                         capture_output=True, text=True, check=True).stdout
                self.assertAlmostEqual(float(program), cores, places=6)
                verdict = subprocess.run([sys.executable, BENCH / "other_load.py", "comparable", program.strip()],
                                         capture_output=True, text=True, check=True).stdout
                self.assertEqual(json.loads(verdict), comparable)

    def test_a_spinning_process_is_busy_time(self):
        before = other_load.busy_ticks()
        spin = subprocess.Popen([sys.executable, "-c", "import os, sys\nwhile sum(os.times()[:2]) < 0.3: pass\nprint(sum(os.times()[:2]))"],
                                stdout=subprocess.PIPE, text=True)
        used = float(spin.communicate()[0])
        self.assertGreaterEqual(other_load.busy_ticks() - before, used * T * 0.9)

    def test_a_bad_call_says_how_to_call(self):
        run = subprocess.run([sys.executable, BENCH / "other_load.py", "others", "1"], capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("other_load.py busy", run.stderr)


if __name__ == "__main__":
    unittest.main()
