# Reads a Cobertura coverage report with python's XML parser and prints its outline, one item
# a line, for the tests to compare:
#   coverage VALID COVERED RATE SOURCE...   (the report's own totals and source folders)
#   counted LINES HIT                       (the same, counted from its <line> elements)
#   package NAME RATE
#   class NAME FILENAME RATE
#   line NUMBER HITS
# Exit status 1, with the parser's message, when the file is not well formed XML.
import sys
import xml.etree.ElementTree as ET

try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as e:
    print("not well formed: %s" % e)
    sys.exit(1)
assert root.tag == "coverage", root.tag
sources = [s.text or "" for s in root.findall("./sources/source")]
print("coverage", root.get("lines-valid"), root.get("lines-covered"), root.get("line-rate"), *sources)
lines = root.findall("./packages/package/classes/class/lines/line")
print("counted", len(lines), sum(1 for l in lines if int(l.get("hits")) > 0))
for p in root.findall("./packages/package"):
    print("package", repr(p.get("name")), p.get("line-rate"))
    for c in p.findall("./classes/class"):
        print("class", repr(c.get("name")), repr(c.get("filename")), c.get("line-rate"))
        for l in c.findall("./lines/line"):
            print("line", l.get("number"), l.get("hits"))
