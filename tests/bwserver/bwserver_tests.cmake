# The real bw CLI against the loopback test server.
