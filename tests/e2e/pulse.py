"""A private PulseAudio server with a null sink as the default output, for one test class."""

import os
import subprocess

from desktop import wait_for


def start_pulse(desktop):
    """Starts the server in the desktop's runtime dir and points the desktop's environment (and
    so the program's) at it. The desktop stops it on close()."""
    run_dir = os.path.join(desktop.tmp, "pulse")
    os.makedirs(run_dir, mode=0o700)
    socket = os.path.join(run_dir, "native")
    conf = os.path.join(run_dir, "default.pa")
    with open(conf, "w") as f:
        f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                "load-module module-null-sink sink_name=test_out rate=48000 "
                "sink_properties=device.description=Test_Output\n"
                "set-default-sink test_out\n")
    desktop.env.update({"PULSE_RUNTIME_PATH": run_dir, "PULSE_SERVER": f"unix:{socket}"})
    env = dict(desktop.env, HOME=run_dir, XDG_RUNTIME_DIR=run_dir)
    desktop.procs.insert(0, subprocess.Popen(
        ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n", "-F", conf],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_for(lambda: subprocess.run(["pactl", "info"], env=desktop.env, capture_output=True).returncode == 0,
             what="the PulseAudio server")


def play_speech(desktop, text):
    """Speaks `text` with espeak-ng into the default output, and waits until it has played."""
    wav = os.path.join(desktop.tmp, "speech.wav")
    subprocess.run(["espeak-ng", "-w", wav, text], check=True, timeout=30)
    subprocess.run(["paplay", wav], env=desktop.env, check=True, timeout=60)
