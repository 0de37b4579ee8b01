"""The Python module qsim through the real qsim program: runs, verifies and sweeps as typed
summaries, errors as QsimError, series files read back to their exact single-precision bits."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import qsim

FLIPPED_DIR = os.environ.get("QSIM_TEST_FLIPPED_PLUGIN_DIR", "")
NEGATIVE_ZERO, QUIET_NAN = 0x80000000, 0x7FC00000


def bits_of(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qsim-py-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)


class Commands(Folder):
    def test_a_table_of_calls(self):
        """Each call's summary: command, verdict or status, rows and counts."""
        cases = [
            (qsim.run, dict(stop_time=0.05), "run", None, "ok", [("normal", 51)]),
            (qsim.run, dict(mode="modelref", stop_time=0.01), "run", None, "ok",
             [("modelref", 11)]),
            (qsim.verify, dict(stop_time=0.01, no_plot=True, output_dir=self.path("v")),
             "verify", "agree", None,
             [("direct", 11), ("normal", 11), ("modelref", 11), ("sil", 11)]),
            (qsim.sweep, dict(count=2000, modes=["normal", "modelref"], threads=2), "sweep",
             "identical", None, [("normal", 2000), ("modelref", 2000)]),
        ]
        for call, options, command, verdict, status, rows in cases:
            with self.subTest(command=command, options=options):
                summary = call(**options)
                self.assertEqual(summary.command, command)
                self.assertEqual(summary.exit_status, 0)
                self.assertTrue(summary.passed)
                self.assertEqual(summary.verdict, verdict)
                self.assertEqual(summary.status, status)
                if command == "run":
                    self.assertEqual((summary.mode, summary.steps), rows[0])
                    continue
                self.assertEqual([(m.mode, m.count) for m in summary.modes], rows)
                for m in summary.modes:
                    self.assertTrue(m.identical, m)
                    self.assertEqual(m.mismatches, 0)
                    self.assertIsNone(m.first_mismatch)

    def test_a_failing_verify_names_the_step_and_its_bits(self):
        if not os.path.isdir(FLIPPED_DIR):
            self.skipTest("the flipped test plug-in is not built")
        # 1.0 at step 5: the one input the flipped plug-in gets wrong.
        rows = "".join(f"{0.001 * k:.3f},{1.0 if k == 5 else 0.3 * k}\n" for k in range(8))
        u = self.write("u.csv", "t,u\n" + rows)
        summary = qsim.verify(input=u, plugin_dir=FLIPPED_DIR, no_plot=True,
                              output_dir=self.path("v"))
        self.assertEqual(summary.exit_status, 1)
        self.assertFalse(summary.passed)
        self.assertEqual(summary.verdict, "mismatch")
        normal = summary.row("normal")
        self.assertEqual(normal.status, "mismatch")
        self.assertEqual(normal.mismatches, 1)
        first = normal.first_mismatch
        self.assertEqual((first.step, first.u_bits, first.u), (5, 0x3F800000, 1.0))
        self.assertEqual(first.actual_bits, first.expected_bits ^ 1)
        self.assertEqual(summary.row("modelref").status, "identical")

    def test_a_failing_sweep_names_the_input_and_its_bits(self):
        if not os.path.isdir(FLIPPED_DIR):
            self.skipTest("the flipped test plug-in is not built")
        summary = qsim.sweep(count=5000, modes="normal", plugin_dir=FLIPPED_DIR)
        self.assertEqual((summary.exit_status, summary.verdict), (1, "mismatch"))
        first = summary.row("normal").first_mismatch
        self.assertEqual(first.u_bits, 0x3F800000)
        self.assertEqual(first.actual_bits, first.expected_bits ^ 1)

    def test_errors_carry_message_id_and_exit_status(self):
        cases = [
            # (options, environment, exit status, part of the message, message id)
            (dict(bogus_option=1), {}, 2, "--bogus-option", None),
            (dict(with_input=True), {}, 2, "--with-input", None),
            (dict(input="/nonexistent/u.csv"), {}, 2, "cannot read input file", None),
            (dict(mode="sil", stop_time=0.01), {"QSIM_XIL_EXECUTABLE": "/nonexistent/Quillet"}, 1,
             "Cannot start the XIL application", "XIL:hooks:ApplicationStartFailed"),
        ]
        for options, env, status, message, message_id in cases:
            with self.subTest(options=options):
                saved = {k: os.environ.get(k) for k in env}
                os.environ.update(env)
                try:
                    with self.assertRaises(qsim.QsimError) as caught:
                        qsim.run(**options)
                finally:
                    for k, v in saved.items():
                        if v is None:
                            os.environ.pop(k)
                        else:
                            os.environ[k] = v
                e = caught.exception
                self.assertEqual(e.exit_status, status, e.stderr)
                self.assertIn(message, e.message)
                self.assertEqual(e.message_id, message_id, e.stderr)
                self.assertIn("qsim: error:", e.stderr)

    def test_json_is_the_return_value(self):
        with self.assertRaises(TypeError):
            qsim.run(json=self.path("s.json"))


class Series(Folder):
    def test_csv_and_mat_outputs_read_back_to_the_same_bits(self):
        """The built-in stimulus (zeros, infinities, NaNs, denormals) through both formats."""
        csv, mat = self.path("y.csv"), self.path("y.mat")
        for output in (csv, mat):
            qsim.run(stop_time=0.1, output=output, with_input=True)
        a, b = qsim.read_series(csv), qsim.read_series(mat)
        self.assertEqual(len(a), 101)
        self.assertEqual(a.y_bits, b.y_bits)
        self.assertEqual(a.u_bits, b.u_bits)
        self.assertEqual(list(a.t), list(b.t))
        self.assertIn(NEGATIVE_ZERO, a.u_bits)
        self.assertTrue(any((bits & 0x7F800000) == 0x7F800000 and bits & 0x7FFFFF
                            for bits in a.y_bits), "a NaN output is in the series")
        self.assertEqual([bits_of(v) for v in a.y][:5], a.y_bits[:5])

    def test_csv_texts_to_bits(self):
        cases = [
            ("0", 0x00000000), ("-0", NEGATIVE_ZERO), ("1e-45", 0x00000001),
            ("1.1754942e-38", 0x007FFFFF), ("0.1", 0x3DCCCCCD), ("-2.0000012", 0xC0000005),
            ("3.4028235e+38", 0x7F7FFFFF), ("inf", 0x7F800000), ("-inf", 0xFF800000),
            ("nan", QUIET_NAN), ("-nan", 0xFFC00000), ("nan(0x12345)", 0x7FC12345),
            ("-nan(0x1)", 0xFFC00001),
            # Just above the midpoint between 1 and the next single: its double is the midpoint.
            ("1.0000000596046448", 0x3F800001), ("1.000000059604644775390625", 0x3F800000),
        ]
        rows = "".join(f"{k},{text}\n" for k, (text, _) in enumerate(cases))
        series = qsim.read_series(self.write("y.csv", "t,y\n" + rows))
        for (text, expected), actual in zip(cases, series.y_bits):
            with self.subTest(text=text):
                self.assertEqual(actual, expected, f"{actual:#010x}")

    def test_verify_series_has_the_input_and_every_mode(self):
        qsim.verify(stop_time=0.02, no_plot=True, output_dir=self.path("v"))
        series = qsim.read_series(os.path.join(self.path("v"), "verify_series.csv"))
        self.assertEqual(len(series), 21)
        self.assertEqual(series.u_bits, series.columns["u_bits"])
        # Its NaN texts carry no sign: the bits columns are the bits.
        self.assertIn(0xFFC00000, series.y_normal_bits)
        for mode in ("normal", "modelref", "sil"):
            self.assertEqual(series.bits["y_" + mode], series.columns[f"y_{mode}_bits"])

    def test_mat_files_compressed_and_big_endian(self):
        y_bits = [0x3F800000, NEGATIVE_ZERO, 0x7FC12345, 0xFFC00001, 0x00000001]
        t = [0.0, 0.001, 0.002, 0.003, 0.004]
        for order, compressed in (("<", True), ("<", False), (">", True), (">", False)):
            with self.subTest(order=order, compressed=compressed):
                path = self.path("f.mat")
                write_mat(path, order, compressed, {"t": ("d", t), "y": ("f", y_bits)})
                series = qsim.read_series(path)
                self.assertEqual(series.y_bits, y_bits)
                self.assertEqual(list(series.t), t)

    def test_damaged_files_are_errors(self):
        for name, content in (("short.mat", b"Level 5 MAT"),
                              ("cut.mat", cut_mat(self.path("whole.mat"))),
                              ("bad.csv", b"t,y\n0,zebra\n")):
            with self.subTest(name=name):
                with open(self.path(name), "wb") as f:
                    f.write(content)
                with self.assertRaises(ValueError):
                    qsim.read_series(self.path(name))


class Installed(Folder):
    def test_the_installed_module_finds_qsim_beside_itself(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(qsim.__file__)))
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        bin_dir = os.path.join(prefix, "bin")
        for installed in ("bin/qsim.py", "share/bash-completion/completions/qsim",
                          "share/zsh/vendor-completions/_qsim", "share/man/man1/qsim.1"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, installed)), installed)
        script = ("import qsim; s = qsim.run(stop_time=0.01); "
                  "print(qsim.executable(), s.steps, s.status)")
        env = dict(os.environ, PYTHONPATH=bin_dir, PATH="/usr/bin:/bin")
        env.pop("QSIM", None)
        done = subprocess.run([sys.executable, "-B", "-c", script], env=env, cwd=self.dir,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), [os.path.join(bin_dir, "qsim"), "11", "ok"])


# A small writer of level-5 MAT-files (real vectors), for the reader's fixtures.
def element(order, kind, payload, pad=True):
    data = struct.pack(order + "II", kind, len(payload)) + payload
    return data + b"\0" * ((-len(data)) % 8 if pad else 0)


def write_mat(path, order, compressed, variables):
    out = b"Level 5 MAT-file, test fixture".ljust(116) + b"\0" * 8
    out += struct.pack(order + "H", 0x0100) + (b"IM" if order == "<" else b"MI")
    for name, (code, values) in variables.items():
        mx_class, mi_type = (6, 9) if code == "d" else (7, 7)
        data_code = "d" if code == "d" else "I"
        matrix = (element(order, 6, struct.pack(order + "II", mx_class, 0))
                  + element(order, 5, struct.pack(order + "ii", len(values), 1))
                  + small_element(order, 1, name.encode())  # a name of up to four bytes
                  + element(order, mi_type,
                            struct.pack(f"{order}{len(values)}{data_code}", *values)))
        whole = element(order, 14, matrix)
        out += element(order, 15, zlib.compress(whole), pad=False) if compressed else whole
    with open(path, "wb") as f:
        f.write(out)


def small_element(order, kind, payload):
    assert len(payload) <= 4
    return struct.pack(order + "I", (len(payload) << 16) | kind) + payload.ljust(4, b"\0")


def cut_mat(path):
    write_mat(path, "<", False, {"y": ("f", [0x3F800000] * 16)})
    with open(path, "rb") as f:
        return f.read()[:-20]


if __name__ == "__main__":
    unittest.main()
