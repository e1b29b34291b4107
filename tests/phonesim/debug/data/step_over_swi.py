# Steps from the first instruction of `main` to the SWI that creates the process (service
# 0x107, which calls the applet's create handler back), then steps once more: a SWI is one
# instruction, so the step must end on the next one in `main`, not inside the nested handler.
import gdb

for _ in range(200):
    insn = gdb.execute("x/i $pc", to_string=True)
    if "svc" in insn and "0x00000107" in insn:
        break
    gdb.execute("stepi", to_string=True)
else:
    raise gdb.GdbError("no SWI 0x107 in main")

before = int(gdb.parse_and_eval("$pc"))
gdb.execute("stepi", to_string=True)
after = int(gdb.parse_and_eval("$pc"))
print("SWI step advanced by %d" % (after - before))
# The routine the pc lies in, not a firmware binding inlined into it.
frame = gdb.selected_frame()
while frame.type() == gdb.INLINE_FRAME:
    frame = frame.older()
print("now in %s" % frame.name())
