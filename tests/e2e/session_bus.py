"""The launcher's single instance as the session bus sees it."""
import subprocess

APPLICATION_ID = "com.corvelle.launcher"


def instance_owner_pid():
    """The pid of the process that owns the launcher's application identifier
    on the session bus (the running launcher), or None."""
    answer = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", APPLICATION_ID],
        capture_output=True, text=True)
    if answer.returncode != 0:
        return None
    # "(uint32 1234,)"
    return int(answer.stdout.strip().strip("(),").split()[1])
