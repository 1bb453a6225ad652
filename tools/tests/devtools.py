"""Headless Chromium driven over its DevTools protocol (python3-websocket):
load pages, evaluate scripts, resize the window, take screenshots.
Shared by the gallery and playground browser tests."""
import base64
import json
import os
import shutil
import subprocess
import time
import urllib.request

import websocket

SKIP = 77


def find_chromium():
    explicit = os.environ.get("CHROMIUM")
    if explicit:
        return explicit if os.access(explicit, os.X_OK) else None
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium_flags(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
    return flags


class PageError(Exception):
    pass


class Browser:
    def __init__(self, chromium, profile, width=1280, height=900, extra_flags=()):
        self.process = subprocess.Popen(
            [chromium] + chromium_flags(profile) + list(extra_flags) +
            ["--remote-debugging-port=0", "--window-size=%d,%d" % (width, height), "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + 60
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.process.poll() is not None:
                self.close()
                raise PageError("chromium did not open its DevTools port")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port))
        page = [t for t in targets if t.get("type") == "page"][0]
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=120,
                                              suppress_origin=True)
        self.next_id = 0
        self.logs = []
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.viewport(width, height)

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("method") == "Runtime.consoleAPICalled":
                self.logs.append(" ".join(str(a.get("value", a.get("description", "")))
                                          for a in msg["params"]["args"]))
            elif msg.get("method") == "Runtime.exceptionThrown":
                self.logs.append("exception: " + msg["params"]["exceptionDetails"].get(
                    "exception", {}).get("description", "?"))
            if msg.get("id") == mine:
                if "error" in msg:
                    raise PageError("%s: %s" % (method, msg["error"]))
                return msg["result"]

    def evaluate(self, expression):
        """The value of a script expression (promises awaited)."""
        r = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                      returnByValue=True)
        if "exceptionDetails" in r:
            raise PageError("%s: %s" % (expression[:80], r["exceptionDetails"].get(
                "exception", {}).get("description", r["exceptionDetails"].get("text"))))
        return r["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                # The page may write its settings into the fragment at once.
                if self.evaluate("document.readyState") == "complete" and \
                        self.evaluate("location.href").split("#")[0] == url.split("#")[0]:
                    return
            except PageError:
                pass
            time.sleep(0.05)
        raise PageError("%s did not load" % url)

    def viewport(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def insert_text(self, text):
        self.call("Input.insertText", text=text)

    def screenshot(self, path, full_page=False):
        params = {"format": "png"}
        if full_page:
            m = self.call("Page.getLayoutMetrics")["cssContentSize"]
            params["clip"] = {"x": 0, "y": 0, "width": m["width"], "height": m["height"],
                              "scale": 1}
            params["captureBeyondViewport"] = True
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
