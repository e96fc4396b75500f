#!/usr/bin/env python3
"""Plants include faults in a small tree and checks that layers.py refuses
each one and passes the facade. Every header a case names is planted too,
so includes resolve as the compiler resolves them."""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.py")

CASES = [
    # (file, include as written, the header it reaches, refused)
    ("shell/printfrm.cpp", '"report/model/qelcell.h"', "report/model/qelcell.h", True),
    ("shell/printfrm.cpp", "<report/model/qelcell.h>", "report/model/qelcell.h", True),
    ("shell/printfrm.cpp", '"../report/model/qelcell.h"', "report/model/qelcell.h", True),
    ("shell/printfrm.cpp", '"./report/model/qelcell.h"', "report/model/qelcell.h", True),
    ("shell/sub/printfrm.h", '"../../report/model/../model/qelcell.h"', "report/model/qelcell.h", True),
    ("tools/printreport/printreport.cpp", '"report/styles/qelstyles.h"', "report/styles/qelstyles.h", True),
    ("app/main.cpp", '"designer/qeldesignform.h"', "designer/qeldesignform.h", True),
    ("bills/goods/goodsbill.cpp", '"report/output/qelreportengine.h"', "report/output/qelreportengine.h", True),
    ("bills/goods/goodsbill.cpp", '"../../report/output/qelreportengine.h"', "report/output/qelreportengine.h", True),
    ("common/pub.cpp", '"shell/mainfrm.h"', "shell/mainfrm.h", True),
    ("common/pub.cpp", "<shell/mainfrm.h>", "shell/mainfrm.h", True),
    ("report/model/qelcell.cpp", '"../output/qelpreview.h"', "report/output/qelpreview.h", True),
    # the facade headers include no internal header, however spelled
    ("report/output/qelreportengine.h", '"report/model/qelcell.h"', "report/model/qelcell.h", True),
    ("report/output/qelreportengine.h", '"../model/qelreport.h"', "report/model/qelreport.h", True),
    ("designer/qeldesignerui.h", '"qeldesignbase.h"', "designer/qeldesignbase.h", True),
    # passed
    ("shell/printfrm.h", '"report/output/qelreportengine.h"', "report/output/qelreportengine.h", False),
    ("shell/printfrm.h", "<report/data/dataset.h>", "report/data/dataset.h", False),
    ("tools/printreport/printreport.cpp", '"report/output/qelreportengine.h"', "report/output/qelreportengine.h",
     False),
    ("app/main.cpp", '"designer/qeldesignerui.h"', "designer/qeldesignerui.h", False),
    ("report/output/qelreport.cpp", '"report/model/qelcell.h"', "report/model/qelcell.h", False),
    ("report/output/qelreportengine.h", '"report/data/dataset.h"', "report/data/dataset.h", False),
    ("designer/qeldesignerui.h", '"report/output/qelui.h"', "report/output/qelui.h", False),
    ("shell/printfrm.cpp", '"printfrm.h"', "shell/printfrm.h", False),
    ("shell/printfrm.cpp", "<QString>", None, False),  # outside the checkout
]


def plant(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(path, include, header):
    with tempfile.TemporaryDirectory() as root:
        if header:
            plant(root, header)
        plant(root, path, f"#include {include}\n")
        r = subprocess.run([sys.executable, LAYERS, root], capture_output=True, text=True)
        return r.returncode, r.stderr


def main():
    failures = 0
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda case: run(*case[:3]), CASES))
    for (path, include, header, refused), (rc, err) in zip(CASES, results):
        if (rc != 0) != refused or (refused and f"{path}:1:" not in err):
            print(f"FAIL {path} including {include}: rc={rc} {err.strip()}")
            failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
