"""Every header of src/ lies under .clang-tidy's HeaderFilterRegex, so that a finding in any of them
fails the test command as one in a source file does, wherever the header stands."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
config = (root / ".clang-tidy").read_text(encoding="utf-8")
match = re.search(r"^HeaderFilterRegex:\s*'([^']*)'\s*$", config, re.MULTILINE)
if not match:
    sys.exit(".clang-tidy names no HeaderFilterRegex: findings in headers would not count")
# clang-tidy searches the header's full path for the expression, as re.search does.
pattern = re.compile(match.group(1))
headers = sorted((root / "src").rglob("*.h"))
left_out = [str(h.relative_to(root)) for h in headers if not pattern.search(str(h))]
if not headers or left_out:
    sys.exit("clang-tidy's header filter leaves out: " + ", ".join(left_out or ["every header"]))
print(f"clang-tidy checks all {len(headers)} headers of src/")
