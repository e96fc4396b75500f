#!/usr/bin/env python3
"""Plants include faults in a small tree and checks that layers.py refuses
each one and passes the facade."""
import os
import subprocess
import sys
import tempfile

LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.py")

CASES = [
    # (file, include, refused)
    ("shell/printfrm.cpp", "report/model/qelcell.h", True),
    ("tools/printreport/printreport.cpp", "report/styles/qellisttemplate.h", True),
    ("app/main.cpp", "designer/qeldesignform.h", True),
    ("bills/goods/goodsbill.cpp", "report/output/qelreportengine.h", True),  # bills/ may not reach report/
    ("common/pub.cpp", "shell/mainfrm.h", True),
    ("shell/printfrm.h", "report/output/qelreportengine.h", False),
    ("tools/printreport/printreport.cpp", "report/output/qelreportengine.h", False),
    ("app/main.cpp", "designer/qeldesignerui.h", False),
    ("report/output/qelreport.cpp", "report/model/qelcell.h", False),
]


def run(path, header):
    with tempfile.TemporaryDirectory() as root:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full))
        with open(full, "w", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        r = subprocess.run([sys.executable, LAYERS, root], capture_output=True, text=True)
        return r.returncode, r.stderr


def main():
    failures = 0
    for path, header, refused in CASES:
        rc, err = run(path, header)
        if (rc != 0) != refused or (refused and path not in err):
            print(f"FAIL {path} including {header}: rc={rc} {err.strip()}")
            failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
