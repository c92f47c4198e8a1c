#!/usr/bin/python3
"""Another X client that holds Alt+Shift+P (with the lock variants) on the
root window, so the application must fall back. Touches its first argument
once the grabs are in place, then sleeps until killed."""
import ctypes
import sys
import time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                       ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
root = x.XDefaultRootWindow(display)
keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(b"p"))
SHIFT, LOCK, MOD1, MOD2 = 0x1, 0x2, 0x8, 0x10
for locks in (0, LOCK, MOD2, LOCK | MOD2):
    x.XGrabKey(display, keycode, SHIFT | MOD1 | locks, root, 0, 1, 1)
x.XSync(display, 0)
open(sys.argv[1], "w").close()
while True:
    time.sleep(1)
