#!/usr/bin/python3
"""Runs end-to-end scenarios, each in its own session (X server, buses, home folder).

    run.py --out DIR --program orvandel=PATH [--program ...] SCRIPT [SCENARIO ...]

SCRIPT is a scenario file beside this one; a scenario is a function decorated with
@scenario that takes the Session. Without SCENARIO names every scenario of the file runs.
Exit status 0 when all pass, 1 when one fails (its screenshots and logs stay in DIR), 77
when the one scenario run was skipped (it needs a server this machine cannot start).
"""

import argparse
import importlib.util
import subprocess
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402

SKIPPED = 77  # the exit status ctest counts as a skipped test (SKIP_RETURN_CODE)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True, help="folder for screenshots and logs")
    p.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    p.add_argument("--timeout", type=float, default=e2e.DEFAULT_TIMEOUT)
    p.add_argument("script")
    p.add_argument("scenarios", nargs="*")
    a = p.parse_args()

    programs = dict(item.split("=", 1) for item in a.program)
    script = Path(a.script)
    if not script.is_absolute():
        script = Path(__file__).resolve().parent / script
    module_spec = importlib.util.spec_from_file_location(script.stem, script)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    found = {name: f for name, f in vars(module).items() if getattr(f, "e2e_scenario", False)}
    names = a.scenarios or list(found)
    unknown = [n for n in names if n not in found]
    if unknown:
        print(f"e2e: no scenario {', '.join(unknown)} in {script.name}", file=sys.stderr)
        return 2

    if len(names) > 1:
        # One session per process: the accessibility bindings stay bound to the first bus.
        common = [sys.executable, str(Path(__file__).resolve()), "--out", a.out,
                  "--timeout", str(a.timeout), *(f"--program={p}" for p in a.program),
                  str(script)]
        failed = [n for n in names if subprocess.run([*common, n]).returncode not in (0, SKIPPED)]
        if failed:
            print(f"e2e: failed: {', '.join(failed)}", flush=True)
        return 1 if failed else 0

    name = names[0]
    began = time.monotonic()
    print(f"e2e: == {name}", flush=True)
    try:
        with e2e.Session(name, a.out, programs, a.timeout) as s:
            found[name](s)
    except e2e.Skipped:
        return SKIPPED
    except e2e.StepFailed:
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    print(f"e2e: passed {name} in {time.monotonic() - began:.1f} s "
          f"(screenshots in {Path(a.out) / name})", flush=True)
    return 0

if __name__ == "__main__":
    sys.exit(main())
