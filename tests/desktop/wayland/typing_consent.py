"""The desktop's side of a keyboard-only remote desktop session, as GNOME
and KDE Plasma behave, shared by the test's RemoteDesktop backend and the
newer portal stand-in: Start asks the user, unless the session was selected
with restore data this desktop handed out to the same program and did not
hand out again since; a started session that may persist hands out new
restore data, good for one use. The user's answer is set by the test."""
import uuid


class KeyboardConsent:
    def __init__(self):
        self.allow = True
        # restore data -> the program it was handed to
        self.live = {}

    def select(self, program, restore):
        """Whether the session is restored; the restore data is spent either way."""
        return self.live.pop(restore, None) == program if restore is not None else False

    def start(self, program, restored, persist):
        """(allowed, asked, new restore data or None)"""
        allowed = restored or self.allow
        if not allowed or not persist:
            return allowed, not restored, None
        data = str(uuid.uuid4())
        self.live[data] = program
        return True, not restored, data
