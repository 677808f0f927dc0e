#!/usr/bin/env python3
"""A whole sign-in as a user does it, in a real headless browser: enroll from a demo site's enrollment page,
open its sign-in page, let zelvio-cli approve from a screenshot of the page's circle, and watch the page say
who signed in.

usage: browser_sign_in_test.py DEVSERVER CLI DEV_CA SERVER_CERT

The browser reaches every *.vesk.test host on the dev server's loopback port and trusts its certificate by
the hash of its public key; chromedriver is driven over its plain HTTP interface (W3C WebDriver).
"""
import base64
import hashlib
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

DOMAIN = "vesk.test"
SITE = f"https://postrix.{DOMAIN}"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def spki_hash(certificate):
    key = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"],
                         check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def start_devserver(path):
    server = subprocess.Popen([path, "--port", "0"], stdout=subprocess.PIPE, text=True)
    ready = "zelvio-devserver listening on https://127.0.0.1:"
    line = server.stdout.readline()
    if not line.startswith(ready):
        raise RuntimeError(f"dev server did not start: {line!r}")
    return server, int(line[len(ready):].strip())


class Browser:
    """One chromedriver session."""

    def __init__(self, port, devserver_port, spki, profile):
        self.driver = subprocess.Popen(["chromedriver", f"--port={port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{port}"
        self._wait(lambda: self._call("GET", "/status").get("value", {}).get("ready"), 20, "chromedriver")
        # chromedriver talks to chromium over a pipe, not a DevTools port on "localhost", which a fresh chroot
        # without /etc/hosts cannot resolve ("unable to connect to renderer"). As root chromium runs only without
        # its sandbox.
        args = ["--headless=new", "--remote-debugging-pipe", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--window-size=800,1000",
                f"--host-resolver-rules=MAP *.{DOMAIN}:443 127.0.0.1:{devserver_port}, MAP {DOMAIN}:443 "
                f"127.0.0.1:{devserver_port}",
                f"--ignore-certificate-errors-spki-list={spki}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        capabilities = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": {
            "binary": "/usr/bin/chromium", "args": args}}}}
        created = self._call("POST", "/session", capabilities).get("value", {})
        if "sessionId" not in created:
            raise RuntimeError(f"chromedriver started no browser: {created.get('message', created)}")
        self.session = created["sessionId"]

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as error:
            return json.load(error)
        except OSError:
            return {}

    @staticmethod
    def _wait(condition, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.25)
        raise RuntimeError(f"timed out waiting for {what}")

    def command(self, method, path, body=None):
        answer = self._call(method, f"/session/{self.session}{path}", body)
        if "value" not in answer or (isinstance(answer["value"], dict) and "error" in answer["value"]):
            raise RuntimeError(f"{method} {path}: {answer}")
        return answer["value"]

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def element(self, css):
        found = self.command("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def script(self, source):
        return self.command("POST", "/execute/sync", {"script": source, "args": []})

    def wait_for(self, source, seconds, what):
        return self._wait(lambda: self.script(source), seconds, what)

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.session}")
        finally:
            self.driver.terminate()
            self.driver.wait()


def main():
    devserver, cli, dev_ca, server_cert = sys.argv[1:5]
    server, port = start_devserver(devserver)
    work = tempfile.mkdtemp()
    browser = None
    try:
        browser = Browser(free_port(), port, spki_hash(server_cert), os.path.join(work, "profile"))
        cli_base = [cli, "--data-dir", os.path.join(work, "vault"), "--ca-file", dev_ca,
                    "--connect-to", f"::127.0.0.1:{port}"]

        browser.open(f"{SITE}/enroll")
        link = browser.wait_for("const a = document.getElementById('enroll-link'); return a && a.href;", 20,
                                "the enrollment link")
        # The import link carries the account's secret: it goes in on standard input.
        subprocess.run(cli_base + ["enroll", "-"], input=link + "\n", text=True, check=True, capture_output=True)

        browser.open(SITE + "/")
        code = browser.wait_for(
            "const c = document.getElementById('signin-circle'); const m = document.getElementById('match-code');"
            "return c && c.complete && c.naturalWidth > 0 && m && /^\\d\\d$/.test(m.textContent.trim()) && "
            "m.textContent.trim();", 20, "the circle and its match code")
        circle = browser.element("#signin-circle")
        shot = os.path.join(work, "circle.png")
        with open(shot, "wb") as png:
            png.write(base64.b64decode(browser.command("GET", f"/element/{circle}/screenshot")))

        approved = subprocess.run(cli_base + ["signin", "approve", shot, "--match", code], text=True,
                                  capture_output=True)
        if approved.returncode != 0:
            raise RuntimeError(f"zelvio-cli signin approve failed: {approved.stdout}{approved.stderr}")
        status = browser.wait_for(
            "const s = document.getElementById('status').textContent.trim();"
            "return s.startsWith('Signed in as ') && s;", 20, "the page to sign in")
        print(f"the page says: {status}")
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # one line for ctest's log
        print(f"FAIL: {error}")
        sys.exit(1)
