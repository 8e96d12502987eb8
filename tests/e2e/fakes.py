"""The fake servers of tests/fakes run as node programs for a test class, a recorder of
whatever reaches another loopback address, and the stored preferences that send the program's
questions to the fake provider."""

import json
import os
import socket
import subprocess
import threading
import urllib.request

FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakes")


class FakeProgram:
    """tests/fakes/<name> under node; ready once it has printed the port it listens on."""

    def __init__(self, name, *args):
        self.process = subprocess.Popen(["node", os.path.join(FAKES, name), *args], stdout=subprocess.PIPE, text=True)
        try:
            self.port = json.loads(self.process.stdout.readline())["port"]
        except Exception:
            self.stop()
            raise
        self.url = "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()

    def call(self, method, path, body=None):
        """A request to the fake's own routes (/_requests, /_replies/…); its JSON answer."""
        req = urllib.request.Request(self.url + path, method=method,
                                     data=None if body is None else json.dumps(body).encode())
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"null")

    def requests(self, method):
        """The requests with `method` the fake has recorded, oldest first."""
        return [r for r in self.call("GET", "/_requests") if r["method"] == method]


class ConnectionRecorder:
    """Listens on another loopback address (127.0.0.2 is one on Linux) and keeps whatever reaches
    it: each connection, with the bytes it sent. It answers nothing, and closes a connection once
    it has sent something and then nothing for a moment."""

    def __init__(self, host="127.0.0.2"):
        self.server = socket.create_server((host, 0))
        self.server.settimeout(0.1)
        self.url = "http://%s:%d" % (host, self.server.getsockname()[1])
        self.connections = []  # bytearray per connection, filled as bytes come
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self._accept, daemon=True)]
        self.threads[0].start()

    def _accept(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            received = bytearray()
            self.connections.append(received)
            reader = threading.Thread(target=self._read, args=(conn, received), daemon=True)
            self.threads.append(reader)
            reader.start()

    def _read(self, conn, received):
        conn.settimeout(0.3)
        with conn:
            while not self.stopping.is_set():
                try:
                    data = conn.recv(65536)
                except socket.timeout:
                    if received:
                        return
                    continue
                if not data:
                    return
                received.extend(data)

    def stop(self):
        self.stopping.set()
        for thread in list(self.threads):
            thread.join(timeout=10)
        self.server.close()


class WithFakeProvider:
    """For a test class: the fake AI provider runs while the class does, as cls.provider."""

    provider_args = ()

    @classmethod
    def setUpClass(cls):
        cls.provider = FakeProgram("fake-ai-provider.mjs", *cls.provider_args)
        cls.provider_port = cls.provider.port
        try:
            super().setUpClass()
        except Exception:
            cls.provider.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.provider.stop()


def custom_provider_prefs(url, messages, headers=(), variables=None):
    """The local-storage entries that make a streaming curl provider posting `messages` to `url`
    the chosen one; `headers` are more -H lines ("name: value"), `variables` the values of the
    template's own placeholders (lower-case names)."""
    template = "curl %s -H 'Content-Type: application/json'%s -d '%s'" % (
        url, "".join(" -H '%s'" % h for h in headers), json.dumps({"stream": True, "messages": messages}))
    provider = {"curl": template, "streaming": True, "responseContentPath": "choices[0].message.content",
                "id": "custom-e2e", "isCustom": True}
    return {"curl_custom_ai_providers": json.dumps([provider]),
            "curl_selected_ai_provider": json.dumps({"provider": "custom-e2e", "variables": variables or {}})}


def store_hosted_access(desktop, service_url, access_key, service_key):
    """Points the program at the fake hosted service, with access stored as after a set-up."""
    desktop.env["APP_ENDPOINT"] = service_url
    desktop.env["API_ACCESS_KEY"] = access_key
    data = os.path.join(desktop.env["XDG_DATA_HOME"], "com.zorvek.desktop")
    os.makedirs(data, mode=0o700)
    with open(os.path.join(data, "secure_storage.json"), "w") as f:
        json.dump({"service_key": service_key, "instance_id": "e2e-instance", "selected_drobel_model": None}, f)
