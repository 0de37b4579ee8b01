"""qsim from Python: run, verify and sweep the model Quillet, and read its series files.

    import qsim
    summary = qsim.verify(stop_time=2, protocol="udp", output_dir="out")
    for mode in summary.modes:
        print(mode.mode, mode.status, mode.mismatches)
    series = qsim.read_series("out/verify_series.csv")

Every call runs the qsim program (found beside this module, else $QSIM, else on PATH) with the
command's options given as keyword arguments (stop_time=2 is --stop-time 2, trace=True is
--trace, modes=["normal", "sil"] is --modes normal,sil) and returns its --json summary as a
Summary. A verdict against the model (exit status 1 with a summary) is a result, not an error;
anything else that ends qsim with another status than 0 raises QsimError with qsim's message, its
message id and the exit status. Only the standard library is needed; read_series gives numpy
arrays when numpy is installed.
"""

import json
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zlib
from dataclasses import dataclass, field
from fractions import Fraction
from typing import Any, Dict, List, Optional, Sequence

__all__ = [
    "QsimError",
    "Summary",
    "ModeResult",
    "Mismatch",
    "Series",
    "run",
    "verify",
    "sweep",
    "read_series",
    "executable",
]

# The version of the --json summaries this module reads.
SCHEMA_VERSION = 2

# ---------------------------------------------------------------------------------------------
# Finding and calling qsim


class QsimError(Exception):
    """qsim ended with an error: its message, message id (or None) and exit status."""

    def __init__(self, message: str, message_id: Optional[str], exit_status: int, stderr: str):
        super().__init__(message if not message_id else f"{message} [{message_id}]")
        self.message = message
        self.message_id = message_id
        self.exit_status = exit_status
        self.stderr = stderr


def executable() -> str:
    """The qsim program: beside this module, else $QSIM, else the first qsim on PATH."""
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qsim")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    named = os.environ.get("QSIM")
    if named:
        return named
    found = shutil.which("qsim")
    if found:
        return found
    raise QsimError(
        "cannot find qsim: not beside " + os.path.dirname(beside) + ", no $QSIM, none on PATH",
        None,
        2,
        "",
    )


# "qsim: error: <what failed> [<message id>]"; the id is the last bracketed word of the line.
_ERROR_LINE = re.compile(r"^qsim: error: (.*?)(?: \[([A-Za-z][\w.-]*(?::[\w.-]+)+)\])?\s*$")


def _error_of(stderr: str, exit_status: int) -> QsimError:
    message, message_id = None, None
    for line in stderr.splitlines():
        match = _ERROR_LINE.match(line)
        if match:
            message, message_id = match.group(1), match.group(2)
    if message is None:
        lines = [line for line in stderr.splitlines() if line.strip()]
        message = lines[-1] if lines else f"qsim ended with exit status {exit_status}"
    return QsimError(message, message_id, exit_status, stderr)


def _arguments(options: Dict[str, Any]) -> List[str]:
    args: List[str] = []
    for name, value in options.items():
        option = "--" + name.replace("_", "-")
        if value is None or value is False:
            continue
        if value is True:
            args.append(option)
        elif isinstance(value, (list, tuple)):
            args += [option, ",".join(str(v) for v in value)]
        else:
            args += [option, os.fspath(value) if isinstance(value, os.PathLike) else str(value)]
    return args


def _call(command: str, options: Dict[str, Any], timeout: Optional[float]) -> "Summary":
    if "json" in options:
        raise TypeError("json: the module asks for the summary itself; it is the return value")
    program = executable()
    with tempfile.TemporaryDirectory(prefix="qsim-py-") as folder:
        summary_file = os.path.join(folder, "summary.json")
        argv = [program, command] + _arguments(options) + ["--json", summary_file]
        try:
            done = subprocess.run(
                argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout
            )
        except OSError as e:
            raise QsimError(f"cannot start {program}: {e.strerror}", None, 2, "") from None
        except subprocess.TimeoutExpired:
            raise QsimError(f"qsim {command} took longer than {timeout} s", None, 124, "") from None
        raw = None
        if os.path.exists(summary_file):
            with open(summary_file, encoding="utf-8") as f:
                raw = json.load(f)
    # 0: done; 1 with a summary: a verdict against the model, or a mode that did not run.
    if done.returncode == 0 or (done.returncode == 1 and raw is not None):
        return Summary.from_json(raw or {}, done.returncode, done.stdout, done.stderr)
    raise _error_of(done.stderr, done.returncode)


def run(*, timeout: Optional[float] = None, **options: Any) -> "Summary":
    """qsim run with the options as keyword arguments (mode="sil", output="y.csv", ...).

    A run that fails (status "failed") raises QsimError with its message."""
    summary = _call("run", options, timeout)
    if summary.status == "failed":
        error = _error_of(summary.stderr, summary.exit_status)
        said = any(line.startswith("qsim: error: ") for line in summary.stderr.splitlines())
        if not said and summary.error:
            error.message = summary.error
        raise error
    return summary


def verify(*, timeout: Optional[float] = None, **options: Any) -> "Summary":
    """qsim verify: the summary's verdict is "agree" or "mismatch", one ModeResult per mode."""
    return _call("verify", options, timeout)


def sweep(*, timeout: Optional[float] = None, **options: Any) -> "Summary":
    """qsim sweep: the summary's verdict is "identical" or "mismatch", one ModeResult per mode.

    The on-target sweep (target= with exhaustive=True or range=) writes no JSON summary: its
    Summary carries the exit status and the printed table only."""
    return _call("sweep", options, timeout)


# ---------------------------------------------------------------------------------------------
# The summary as typed objects


def _bits(text: Optional[str]) -> Optional[int]:
    return None if text is None else int(text, 16)


@dataclass
class Mismatch:
    """A step (verify) or input (sweep) where a mode differs from the direct call."""

    step: Optional[int]  # verify: the step; sweep: the input's index
    t: Optional[float]
    u_bits: Optional[int]
    expected_bits: Optional[int]
    actual_bits: Optional[int]
    missing: bool = False  # the mode ended before this step
    extra: bool = False  # the mode gave more steps than the input

    @property
    def u(self) -> Optional[float]:
        return None if self.u_bits is None else _float_of(self.u_bits)

    @classmethod
    def from_json(cls, d: Dict[str, Any]) -> "Mismatch":
        if "input_index" in d:
            return cls(d["input_index"], None, _bits(d.get("input_bits")),
                       _bits(d.get("expected_bits")), _bits(d.get("actual_bits")))
        return cls(d.get("step"), d.get("t"), _bits(d.get("u_bits")),
                   _bits(d.get("expected_bits")), _bits(d.get("actual_bits")),
                   bool(d.get("missing")), bool(d.get("extra")))


@dataclass
class ModeResult:
    """One row of verify's or sweep's table: a mode, or a PIL target."""

    mode: str
    target: str
    status: str  # "reference", "identical", "mismatch" or "failed"
    count: Optional[int]  # steps (verify) or inputs (sweep) the mode produced
    mismatches: Optional[int]
    first_mismatches: List[Mismatch]
    error: Optional[str]
    raw: Dict[str, Any] = field(repr=False)

    @property
    def identical(self) -> bool:
        return self.status in ("identical", "reference")

    @property
    def first_mismatch(self) -> Optional[Mismatch]:
        return self.first_mismatches[0] if self.first_mismatches else None

    @classmethod
    def from_json(cls, d: Dict[str, Any]) -> "ModeResult":
        if "first_mismatches" in d:
            first = [Mismatch.from_json(m) for m in d["first_mismatches"] or []]
        else:
            first = [Mismatch.from_json(d["first_mismatch"])] if d.get("first_mismatch") else []
        count = d.get("steps", d.get("inputs"))
        return cls(d.get("mode", ""), d.get("target", "host"), d.get("status", ""), count,
                   d.get("mismatches"), first, d.get("error"), d)


@dataclass
class Summary:
    """qsim's --json summary (schema qsim-summary 1); other keys through raw or attributes."""

    command: str
    verdict: Optional[str]  # verify: "agree"/"mismatch"; sweep: "identical"/"mismatch"
    status: Optional[str]  # run: "ok"/"failed"
    modes: List[ModeResult]
    exit_status: int
    stdout: str = field(repr=False)
    stderr: str = field(repr=False)
    raw: Dict[str, Any] = field(repr=False)

    @property
    def passed(self) -> bool:
        """qsim's own verdict: exit status 0."""
        return self.exit_status == 0

    def row(self, mode: str, target: str = "host") -> ModeResult:
        """The row of that mode (and target)."""
        for m in self.modes:
            if m.mode == mode and m.target == target:
                return m
        raise KeyError(f"no mode {mode} on target {target} in this summary")

    def __getattr__(self, name: str) -> Any:
        raw = self.__dict__.get("raw", {})
        if name in raw:
            return raw[name]
        raise AttributeError(f"the {self.__dict__.get('command')} summary has no '{name}'")

    @classmethod
    def from_json(cls, d: Dict[str, Any], exit_status: int, stdout: str, stderr: str) -> "Summary":
        if d and (d.get("schema") != "qsim-summary" or d.get("schema_version") != SCHEMA_VERSION):
            raise QsimError(f"unknown summary schema {d.get('schema')!r} "
                            f"version {d.get('schema_version')!r}", None, exit_status, stderr)
        modes = [ModeResult.from_json(m) for m in d.get("modes", []) or []]
        return cls(d.get("command", ""), d.get("verdict"), d.get("status"), modes, exit_status,
                   stdout, stderr, d)


# ---------------------------------------------------------------------------------------------
# Series files: CSV as qsim writes it, MAT-files of level 5


@dataclass
class Series:
    """Columns of a series file. Single-precision columns also as their exact bits (*_bits);
    with numpy, columns are arrays (float32 from the bits, float64 for doubles)."""

    columns: Dict[str, Any]
    bits: Dict[str, List[int]]

    def __getattr__(self, name: str) -> Any:
        columns = self.__dict__.get("columns", {})
        if name in columns:
            return columns[name]
        if name.endswith("_bits") and name[:-5] in self.__dict__.get("bits", {}):
            return self.__dict__["bits"][name[:-5]]
        raise AttributeError(f"the series has no column '{name}'")

    def __len__(self) -> int:
        return max((len(v) for v in self.columns.values()), default=0)


try:
    import numpy as _np
except ImportError:  # the standard library alone
    _np = None


def _float_of(bits: int) -> float:
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def _single_column(bits: List[int]) -> Any:
    if _np is not None:
        return _np.array(bits, dtype=_np.uint32).view(_np.float32)
    return [_float_of(b) for b in bits]


def _double_column(values: List[float]) -> Any:
    return _np.array(values, dtype=_np.float64) if _np is not None else list(values)


_NAN = re.compile(r"^(-?)nan(?:\(0x([0-9a-fA-F]+)\))?$")


def _nearest_single(text: str, d: float) -> int:
    """The bits of the single nearest to the decimal text (ties to even), from its double d."""
    (bits,) = struct.unpack("<I", struct.pack("<f", d))
    f = _float_of(bits)
    if f == d or math.isinf(f):
        return bits
    # Rounding the double again is wrong only where the double is a midpoint between two
    # singles: there the decimal itself decides.
    m, _ = math.frexp(d)
    if not (m * (1 << 25)).is_integer() and not (abs(d) < 2.0 ** -126 and
                                                   (d * 2.0 ** 150).is_integer()):
        return bits
    exact = Fraction(text)
    best = bits
    for other in (bits - 1, bits + 1):
        if other & 0x7FFFFFFF > 0x7F7FFFFF or (other ^ bits) >> 31:
            continue
        delta_other = abs(Fraction(_float_of(other)) - exact)
        delta_best = abs(Fraction(_float_of(best)) - exact)
        if delta_other < delta_best or (delta_other == delta_best and other % 2 == 0):
            best = other
    return best


def _single_bits(text: str) -> int:
    """The bits of one single-precision value in qsim's text."""
    s = text.strip()
    nan = _NAN.match(s)
    if nan:
        payload = int(nan.group(2), 16) if nan.group(2) else 0
        if payload > 0x3FFFFF:
            raise ValueError(f"NaN payload {s!r} does not fit a single")
        return (0x80000000 if nan.group(1) else 0) | 0x7FC00000 | payload
    if s in ("inf", "-inf"):
        return 0x7F800000 | (0x80000000 if s[0] == "-" else 0)
    return _nearest_single(s, float(s))


def _double_value(text: str) -> float:
    s = text.strip()
    if _NAN.match(s):
        return -math.nan if s.startswith("-") else math.nan
    return float(s)


def _read_csv(path: str) -> Series:
    with open(path, encoding="utf-8-sig") as f:
        header = f.readline().strip().split(",")
        if not header or header == [""]:
            raise ValueError(f"{path}: no header line")
        singles = [c for c in header if c != "t" and not c.endswith("_bits") and c != "exact"]
        values: Dict[str, List[Any]] = {c: [] for c in header}
        for number, line in enumerate(f, start=2):
            if not line.strip():
                continue
            fields = line.rstrip("\n").split(",")
            if len(fields) != len(header):
                raise ValueError(f"{path}:{number}: {len(fields)} fields, the header has "
                                 f"{len(header)}")
            for name, text in zip(header, fields):
                try:
                    if text == "":
                        values[name].append(None)
                    elif name in singles:
                        values[name].append(_single_bits(text))
                    elif name.endswith("_bits"):
                        values[name].append(int(text, 16))
                    else:
                        values[name].append(_double_value(text))
                except ValueError:
                    raise ValueError(f"{path}:{number}: column {name}: not a number: "
                                     f"{text!r}") from None
    columns: Dict[str, Any] = {}
    bits: Dict[str, List[int]] = {}
    for name in header:
        column = values[name]
        # verify_series.csv gives each single's bits beside it: those are the bits.
        exact = values.get(name + "_bits")
        if name in singles and exact is not None and None not in exact:
            column = exact
        if name in singles and None not in column:
            bits[name] = column
            columns[name] = _single_column(column)
        elif name.endswith("_bits"):
            columns[name] = column
        else:
            columns[name] = column if None in column else _double_column(column)
    return Series(columns, bits)


# MAT-file level 5: data types and array classes.
_MI_TYPES = {1: "b", 2: "B", 3: "h", 4: "H", 5: "i", 6: "I", 7: "f", 9: "d", 12: "q", 13: "Q"}
_MI_MATRIX, _MI_COMPRESSED = 14, 15
_MX_SINGLE = 7
_MX_NUMERIC = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}


def _elements(data: bytes, order: str, path: str):
    """(type, payload) of each data element in data."""
    at = 0
    while at + 8 <= len(data):
        kind, size = struct.unpack_from(order + "II", data, at)
        if kind >> 16:  # small element: type and size in one word, data in the next four bytes
            size, kind = kind >> 16, kind & 0xFFFF
            if size > 4:
                raise ValueError(f"{path}: a small data element of {size} bytes")
            yield kind, data[at + 4:at + 4 + size]
            at += 8
            continue
        at += 8
        if at + size > len(data):
            raise ValueError(f"{path}: a data element runs past the end of the file")
        yield kind, data[at:at + size]
        at += size if kind == _MI_COMPRESSED else (size + 7) // 8 * 8


def _numbers(kind: int, payload: bytes, order: str, path: str) -> tuple:
    code = _MI_TYPES.get(kind)
    if code is None:
        raise ValueError(f"{path}: data of type {kind} is not numeric")
    count = len(payload) // struct.calcsize(code)
    return struct.unpack(f"{order}{count}{code}", payload[:count * struct.calcsize(code)])


def _matrix(payload: bytes, order: str, path: str):
    """(name, class, values or bits) of a real numeric matrix; None for any other variable."""
    parts = list(_elements(payload, order, path))
    if len(parts) < 4:
        raise ValueError(f"{path}: a matrix with {len(parts)} parts")
    flags = _numbers(parts[0][0], parts[0][1], order, path)
    mx_class, complex_flag = flags[0] & 0xFF, flags[0] & 0x0800
    name = parts[2][1].decode("ascii", "replace")
    if mx_class not in _MX_NUMERIC or complex_flag:
        return None
    kind, data = parts[3]
    if mx_class == _MX_SINGLE and kind == 7:
        return name, mx_class, list(_numbers(6, data, order, path))  # the bits themselves
    return name, mx_class, [float(v) for v in _numbers(kind, data, order, path)]


def _read_mat(path: str) -> Series:
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 128:
        raise ValueError(f"{path}: shorter than a MAT-file's 128-byte header")
    endian = data[126:128]
    if endian not in (b"IM", b"MI"):
        raise ValueError(f"{path}: not a level-5 MAT-file (no endian indicator)")
    order = "<" if endian == b"IM" else ">"
    columns: Dict[str, Any] = {}
    bits: Dict[str, List[int]] = {}
    pending = list(_elements(data[128:], order, path))
    while pending:
        kind, payload = pending.pop(0)
        if kind == _MI_COMPRESSED:
            try:
                pending[0:0] = list(_elements(zlib.decompress(payload), order, path))
            except zlib.error as e:
                raise ValueError(f"{path}: a compressed element does not inflate: {e}") from None
            continue
        if kind != _MI_MATRIX:
            continue
        matrix = _matrix(payload, order, path)
        if matrix is None:
            continue
        name, mx_class, values = matrix
        if mx_class == _MX_SINGLE:
            bits[name] = values
            columns[name] = _single_column(values)
        else:
            columns[name] = _double_column(values)
    return Series(columns, bits)


def read_series(path: "os.PathLike[str] | str") -> Series:
    """A CSV (qsim run's t,y or t,u,y; verify_series.csv) or MAT-file output, to the exact
    single-precision bits: series.y, series.y_bits, series.t, series.u when present."""
    path = os.fspath(path)
    with open(path, "rb") as f:
        head = f.read(128)
    if path.endswith(".mat") or (len(head) == 128 and head[126:128] in (b"IM", b"MI")):
        return _read_mat(path)
    return _read_csv(path)
