# Desktop tests under Xvfb (filled in below).
