#!/usr/bin/python3
"""A private mail server for the tests: Dovecot (IMAP over TLS and STARTTLS, LMTP, SASL for
Postfix) and Postfix (submission with STARTTLS and over TLS, delivering through Dovecot's
LMTP), on loopback, on free ports, with a self-signed certificate made for the run, from
configuration files in one folder. Nothing outside that folder is written.

As a program it starts the servers, prints one line of JSON telling the ports, users and
the certificate's fingerprint, and then obeys one command a line on its standard input,
answering "ok ..." or "error ..." on one line:

    stop-imap / start-imap           stop or start Dovecot (IMAP, LMTP, SASL)
    append USER FOLDER FILE          APPEND the message in FILE (created folder if needed)
    fill USER COUNT FILE             write the messages of FILE (a JSON list of texts)
                                     straight into USER's INBOX as Maildir files
    copy USER FROM TO                copy every message of FROM into TO (created)
    count USER FOLDER                the number of messages in FOLDER
    flags USER FOLDER                the flags of each message, in UID order, JSON
    quit                             stop everything (also at the end of the input)

    mail_servers.py DIR [--no-postfix]

Running as root the servers take their packages' own users (dovenull, dovecot, postfix)
and the mailboxes belong to "nobody"; otherwise Dovecot runs as the caller and Postfix,
whose master insists on root, is not started (the JSON says so).
"""

import imaplib
import json
import os
import pwd
import grp
import shlex
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time

DOMAIN = "example.test"
USERS = {"orders": "order-desk-pw", "customer": "customer-pw"}
DOVECOT = "/usr/sbin/dovecot"
POSTFIX_DAEMONS = "/usr/lib/postfix/sbin"


def die_with_harness():
    """In a server's child before exec: it is stopped when the harness ends, however."""
    import ctypes
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_ports(n):
    socks, ports = [], []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def wait_port(port, timeout=20.0, proc=None):
    end = time.time() + timeout
    while time.time() < end:
        if proc is not None and proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Servers:
    def __init__(self, root, postfix=True):
        self.root = os.path.abspath(root)
        self.is_root = os.geteuid() == 0
        self.dovecot_proc = None
        self.master_proc = None
        (self.imaps, self.imap, self.lmtp, self.auth, self.submission,
         self.smtps) = free_ports(6)
        if self.is_root:
            nobody = pwd.getpwnam("nobody")
            self.mail_uid, self.mail_gid = nobody.pw_uid, nobody.pw_gid
        else:
            self.mail_uid, self.mail_gid = os.getuid(), os.getgid()
        self.want_postfix = postfix and self.is_root and os.path.exists(POSTFIX_DAEMONS + "/master")
        self.make_certificate()
        self.write_dovecot()
        if self.want_postfix:
            self.write_postfix()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def make_certificate(self):
        tls = self.path("tls")
        os.makedirs(tls, exist_ok=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
             "-keyout", self.path("tls", "key.pem"), "-out", self.path("tls", "cert.pem")],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(self.path("tls", "key.pem"), 0o600)
        out = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in",
                              self.path("tls", "cert.pem")], check=True, capture_output=True,
                             text=True).stdout
        self.fingerprint = out.strip().split("=", 1)[1]

    def write_dovecot(self):
        for d in ("run", "state", "mail"):
            os.makedirs(self.path("dovecot", d), exist_ok=True)
        # The folders on the way to the mailboxes are passable for the mail user.
        for d in (self.root, self.path("dovecot")):
            os.chmod(d, 0o755)
        os.chown(self.path("dovecot", "mail"), self.mail_uid, self.mail_gid)
        with open(self.path("dovecot", "users"), "w") as f:
            for name, password in USERS.items():
                home = self.path("dovecot", "mail", name)
                f.write(f"{name}@{DOMAIN}:{{PLAIN}}{password}:{self.mail_uid}:{self.mail_gid}::{home}::\n")
        os.chmod(self.path("dovecot", "users"), 0o644)
        if self.is_root:
            users = "default_login_user = dovenull\ndefault_internal_user = dovecot\n"
            chroots = ""
        else:
            me = pwd.getpwuid(os.getuid()).pw_name
            users = f"default_login_user = {me}\ndefault_internal_user = {me}\n"
            chroots = ("service anvil {\n  chroot =\n}\n"
                       "service imap-login {\n  chroot =\n}\n")
        conf = f"""# Made by the test's mail server harness.
base_dir = {self.path('dovecot', 'run')}
state_dir = {self.path('dovecot', 'state')}
log_path = {self.path('dovecot', 'dovecot.log')}
protocols = imap lmtp
listen = 127.0.0.1
{users}first_valid_uid = 1
mail_location = maildir:~/Maildir
mail_fsync = never
ssl = required
ssl_cert = <{self.path('tls', 'cert.pem')}
ssl_key = <{self.path('tls', 'key.pem')}
disable_plaintext_auth = yes
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = {self.path('dovecot', 'users')}
}}
userdb {{
  driver = passwd-file
  args = {self.path('dovecot', 'users')}
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.imap}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {self.imaps}
    ssl = yes
  }}
}}
service lmtp {{
  inet_listener lmtp {{
    address = 127.0.0.1
    port = {self.lmtp}
  }}
}}
service auth {{
  inet_listener {{
    address = 127.0.0.1
    port = {self.auth}
  }}
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0666
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
{chroots}protocol lmtp {{
  postmaster_address = postmaster@{DOMAIN}
}}
"""
        with open(self.path("dovecot", "dovecot.conf"), "w") as f:
            f.write(conf)

    def write_postfix(self):
        pf = self.path("postfix")
        queue = os.path.join(pf, "queue")
        os.makedirs(queue, exist_ok=True)
        os.chmod(pf, 0o755)
        owner = pwd.getpwnam("postfix")
        postdrop = grp.getgrnam("postdrop").gr_gid
        for d, mode, group in (("active", 0o700, None), ("bounce", 0o700, None),
                               ("corrupt", 0o700, None), ("defer", 0o700, None),
                               ("deferred", 0o700, None), ("flush", 0o700, None),
                               ("hold", 0o700, None), ("incoming", 0o700, None),
                               ("private", 0o700, None), ("saved", 0o700, None),
                               ("trace", 0o700, None), ("maildrop", 0o730, postdrop),
                               ("public", 0o710, postdrop)):
            p = os.path.join(queue, d)
            os.makedirs(p, exist_ok=True)
            os.chown(p, owner.pw_uid, owner.pw_gid if group is None else group)
            os.chmod(p, mode)
        os.makedirs(os.path.join(queue, "pid"), exist_ok=True)
        data = os.path.join(pf, "data")
        os.makedirs(data, exist_ok=True)
        os.chown(data, owner.pw_uid, owner.pw_gid)
        os.chmod(data, 0o700)
        with open(os.path.join(pf, "vmailbox"), "w") as f:
            for name in USERS:
                f.write(f"{name}@{DOMAIN} ok\n")
        main = f"""# Made by the test's mail server harness.
compatibility_level = 3.6
config_directory = {pf}
queue_directory = {queue}
data_directory = {data}
command_directory = /usr/sbin
daemon_directory = {POSTFIX_DAEMONS}
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
maillog_file = {os.path.join(pf, 'postfix.log')}
maillog_file_prefixes = {pf}
myhostname = localhost
mydomain = {DOMAIN}
myorigin = {DOMAIN}
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
relayhost =
biff = no
smtputf8_enable = no
virtual_mailbox_domains = {DOMAIN}
virtual_mailbox_maps = texthash:{os.path.join(pf, 'vmailbox')}
virtual_transport = lmtp:inet:127.0.0.1:{self.lmtp}
smtpd_sasl_type = dovecot
smtpd_sasl_path = inet:127.0.0.1:{self.auth}
smtpd_sasl_auth_enable = yes
smtpd_tls_cert_file = {self.path('tls', 'cert.pem')}
smtpd_tls_key_file = {self.path('tls', 'key.pem')}
smtpd_tls_auth_only = yes
smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
smtpd_sender_restrictions =
smtp_dns_support_level = disabled
disable_dns_lookups = yes
delay_warning_time = 0
"""
        master = f"""# Made by the test's mail server harness.
127.0.0.1:{self.submission} inet n - n - - smtpd
  -o syslog_name=postfix/submission
  -o smtpd_tls_security_level=encrypt
127.0.0.1:{self.smtps} inet n - n - - smtpd
  -o syslog_name=postfix/smtps
  -o smtpd_tls_wrappermode=yes
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
smtp      unix  - - n - - smtp
relay     unix  - - n - - smtp
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
lmtp      unix  - - n - - lmtp
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
"""
        with open(os.path.join(pf, "main.cf"), "w") as f:
            f.write(main)
        with open(os.path.join(pf, "master.cf"), "w") as f:
            f.write(master)

    # --- running
    def start_dovecot(self):
        self.dovecot_proc = subprocess.Popen(
            [DOVECOT, "-F", "-c", self.path("dovecot", "dovecot.conf")], start_new_session=True, preexec_fn=die_with_harness,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.path("dovecot", "stderr.log"), "a"))
        for port in (self.imaps, self.imap, self.lmtp, self.auth):
            if not wait_port(port, proc=self.dovecot_proc):
                raise RuntimeError("dovecot did not start: " + self.tail(self.path("dovecot", "dovecot.log"))
                                   + self.tail(self.path("dovecot", "stderr.log")))

    @staticmethod
    def end_process(p):
        """Ends a server's master process: SIGTERM, and SIGKILL when it has not gone in 20 s."""
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

    def stop_dovecot(self):
        p, self.dovecot_proc = self.dovecot_proc, None
        if p is None:
            return
        self.end_process(p)
        # A client's imap process may outlive its master for a while: the connection is cut
        # now, as a server that went down cuts it. They are all in the master's own group.
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except OSError:
            pass
        for port in (self.imaps, self.imap):
            end = time.time() + 10
            while time.time() < end:
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                        time.sleep(0.05)
                except OSError:
                    break

    def start_postfix(self):
        if not self.want_postfix:
            return
        self.master_proc = subprocess.Popen(
            [POSTFIX_DAEMONS + "/master", "-d", "-c", self.path("postfix")], start_new_session=True, preexec_fn=die_with_harness,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.path("postfix", "stderr.log"), "a"),
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "MAIL_CONFIG": self.path("postfix")})
        for port in (self.submission, self.smtps):
            if not wait_port(port, proc=self.master_proc):
                raise RuntimeError("postfix did not start: " + self.tail(self.path("postfix", "postfix.log"))
                                   + self.tail(self.path("postfix", "stderr.log")))

    def stop_postfix(self):
        p, self.master_proc = self.master_proc, None
        if p is None:
            return
        self.end_process(p)

    def stop(self):
        self.stop_postfix()
        self.stop_dovecot()

    @staticmethod
    def tail(path):
        try:
            with open(path, errors="replace") as f:
                return "\n" + "".join(f.readlines()[-15:])
        except OSError:
            return ""

    def info(self):
        return {"imaps": self.imaps, "imap": self.imap, "submission": self.submission if self.want_postfix else 0,
                "smtps": self.smtps if self.want_postfix else 0, "lmtp": self.lmtp,
                "domain": DOMAIN, "users": USERS, "fingerprint": self.fingerprint,
                "certificate": self.path("tls", "cert.pem"), "root": self.is_root,
                "postfix": self.want_postfix}

    # --- looking into the mailboxes, as a mail program would
    def imap_login(self, user):
        ctx = ssl.create_default_context(cafile=self.path("tls", "cert.pem"))
        conn = imaplib.IMAP4_SSL("localhost", self.imaps, ssl_context=ctx)
        conn.login(f"{user}@{DOMAIN}", USERS[user])
        return conn

    @staticmethod
    def quoted(folder):
        return '"' + folder.replace("\\", "\\\\").replace('"', '\\"') + '"'

    def command(self, words):
        op = words[0]
        if op == "stop-imap":
            self.stop_dovecot()
            return "ok"
        if op == "start-imap":
            self.start_dovecot()
            return "ok"
        if op == "append":
            user, folder, file = words[1], words[2], words[3]
            with open(file, "rb") as f:
                data = f.read()
            conn = self.imap_login(user)
            conn.create(self.quoted(folder))
            typ, _ = conn.append(self.quoted(folder), "", None, data)
            conn.logout()
            return "ok" if typ == "OK" else "error append"
        if op == "fill":
            user, file = words[1], words[2]
            with open(file) as f:
                messages = json.load(f)
            self.fill(user, messages)
            return "ok %d" % len(messages)
        if op == "copy":
            user, src, dst = words[1], words[2], words[3]
            conn = self.imap_login(user)
            conn.create(self.quoted(dst))
            conn.select(self.quoted(src))
            typ, _ = conn.copy("1:*", self.quoted(dst))
            conn.logout()
            return "ok" if typ == "OK" else "error copy"
        if op == "count":
            conn = self.imap_login(words[1])
            typ, data = conn.select(self.quoted(words[2]), readonly=True)
            conn.logout()
            return "ok " + data[0].decode() if typ == "OK" else "error no folder"
        if op == "flags":
            conn = self.imap_login(words[1])
            conn.select(self.quoted(words[2]), readonly=True)
            typ, data = conn.uid("FETCH", "1:*", "(FLAGS)")
            conn.logout()
            flags = [d.decode() for d in data if d]
            return "ok " + json.dumps(flags)
        return "error unknown command " + op

    def fill(self, user, messages):
        """Messages delivered as a local delivery agent would, straight into the Maildir."""
        home = self.path("dovecot", "mail", user)
        base = os.path.join(home, "Maildir")
        for sub in ("", "cur", "new", "tmp"):
            os.makedirs(os.path.join(base, sub), exist_ok=True)
        stamp = int(time.time())
        for i, text in enumerate(messages):
            name = f"{stamp}.M{i}P{os.getpid()}.harness"
            with open(os.path.join(base, "new", name), "wb") as f:
                f.write(text.encode("latin-1"))
        for dirpath, dirnames, filenames in os.walk(home):
            os.chown(dirpath, self.mail_uid, self.mail_gid)
            for n in filenames:
                os.chown(os.path.join(dirpath, n), self.mail_uid, self.mail_gid)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = sys.argv[1]
    os.makedirs(root, exist_ok=True)
    servers = Servers(root, postfix="--no-postfix" not in sys.argv)
    try:
        servers.start_dovecot()
        servers.start_postfix()
    except Exception as e:  # noqa: BLE001 - the caller is told, then everything stops
        servers.stop()
        print(json.dumps({"error": str(e)}), flush=True)
        return 1
    print(json.dumps(servers.info()), flush=True)
    try:
        for line in sys.stdin:
            words = shlex.split(line)
            if not words:
                continue
            if words[0] == "quit":
                break
            try:
                answer = servers.command(words)
            except Exception as e:  # noqa: BLE001 - one failed command does not end the run
                answer = "error " + str(e).replace("\n", " ")
            print(answer, flush=True)
    finally:
        servers.stop()
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sys.exit(main())
