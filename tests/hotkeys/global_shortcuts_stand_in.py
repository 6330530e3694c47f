#!/usr/bin/python3
"""A stand-in for the desktop portal's frontend, for Kestrum's tests.

It owns org.freedesktop.portal.Desktop on the bus it is given and offers
org.freedesktop.portal.GlobalShortcuts (version 1) alone, with Request and
Session objects at the paths the real frontend uses, since the test rig's
portal has no such interface. It records every call, and a test steers it
through org.kestrum.test.PortalControl at /org/kestrum/test/control:

  Calls() -> s                      the calls so far, as a JSON list
  Answer(method s, kind s, code u)  how CreateSession or BindShortcuts answers
                                    from now on: "respond" with code, "hang"
                                    (no Response ever), "error" (a D-Bus error),
                                    "hold" (code's Response once released)
  Release() -> u                    sends the held Responses; how many
  Refuse(ids as)                    shortcut ids BindShortcuts leaves out
  Activate(shortcut_id s) -> b      Activated (and Deactivated) for the open
                                    session that bound the id; false if none
  EndSession(shortcut_id s) -> b    the desktop closes that session (Closed)
  Sessions() -> s                   the open sessions and their shortcut ids

With --without-global-shortcuts the desktop object offers no interface of the
portal's at all, like a desktop without the portal.

It prints "ready" once it owns the name.
"""

import argparse
import json
import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

DESKTOP = "org.freedesktop.portal.Desktop"
DESKTOP_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.kestrum.test.PortalControl"
CONTROL_PATH = "/org/kestrum/test/control"


def plain(value):
    """D-Bus values as JSON takes them."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return str(value)


def sender_element(sender):
    return sender.lstrip(":").replace(".", "_")


class Failure(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.Failed"


class NotFound(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Request(dbus.service.Object):
    def __init__(self, portal, path):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.portal.record({"method": "Request.Close", "path": self.path})
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, path, sender):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.sender = sender
        self.shortcuts = None  # bound once

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record({"method": "Session.Close", "path": self.path})
        self.end()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    def end(self):
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Answers:
    def __init__(self):
        self.kinds = {"CreateSession": ("respond", 0), "BindShortcuts": ("respond", 0)}
        self.refused = set()


class Portal(dbus.service.Object):
    """The desktop object with GlobalShortcuts, and the test's control."""

    def __init__(self, bus, answers):
        super().__init__(bus, DESKTOP_PATH)
        self.bus = bus
        self.answers = answers
        self.calls = []
        self.sessions = {}
        self.requests = []  # kept so that hanging requests stay exported
        self.held = []  # (request, code, results) until released

    def record(self, call):
        self.calls.append(call)

    def start_request(self, sender, options, method):
        token = str(options.get("handle_token", "t%d" % len(self.calls)))
        path = "%s/request/%s/%s" % (DESKTOP_PATH, sender_element(sender), token)
        request = Request(self, path)
        self.requests.append(request)
        kind, code = self.answers.kinds[method]
        if kind == "error":
            request.remove_from_connection()
            raise Failure("%s refused by the stand-in" % method)
        return request, kind, code

    def answer(self, request, kind, code, results):
        if kind == "hold":
            self.held.append((request, code, results))
        else:
            self.respond_later(request, code, results)

    def respond_later(self, request, code, results):
        # After the method's reply, as the real frontend answers.
        def respond():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.record({"method": "CreateSession", "sender": str(sender), "options": plain(options)})
        request, kind, code = self.start_request(sender, options, "CreateSession")
        if kind in ("respond", "hold"):
            results = {}
            if code == 0:
                token = str(options.get("session_handle_token", "s%d" % len(self.calls)))
                path = "%s/session/%s/%s" % (DESKTOP_PATH, sender_element(sender), token)
                if path in self.sessions:
                    raise Failure("a session is open at %s already" % path)
                self.sessions[path] = Session(self, path, str(sender))
                results["session_handle"] = dbus.String(path)
            self.answer(request, kind, code, results)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        listed = [{"id": str(sid), **plain(props)} for sid, props in shortcuts]
        self.record({"method": "BindShortcuts", "session": str(session_handle), "shortcuts": listed,
                     "parent_window": str(parent_window), "options": plain(options)})
        session = self.sessions.get(str(session_handle))
        if session is None or session.sender != str(sender):
            raise NotFound("no session %s of this sender" % session_handle)
        if session.shortcuts is not None:
            raise Failure("the shortcuts of %s are bound already" % session_handle)
        for shortcut in listed:
            if not shortcut.get("description"):
                raise Failure("shortcut %s has no description" % shortcut["id"])
        request, kind, code = self.start_request(sender, options, "BindShortcuts")
        session.shortcuts = []
        if kind in ("respond", "hold"):
            results = {}
            if code == 0:
                bound = [s for s in listed if s["id"] not in self.answers.refused]
                session.shortcuts = [s["id"] for s in bound]
                results["shortcuts"] = dbus.Array(
                    [dbus.Struct((s["id"], dbus.Dictionary({"description": s["description"],
                                                            "trigger_description": s.get("preferred_trigger", "")},
                                                           signature="sv")))
                     for s in bound], signature="(sa{sv})")
            self.answer(request, kind, code, results)
        return dbus.ObjectPath(request.path)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1)
        raise dbus.DBusException("no property %s.%s" % (interface, name),
                                 name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == SHORTCUTS:
            return {"version": dbus.UInt32(1)}
        return dbus.Dictionary({}, signature="sv")

    def session_with(self, shortcut_id):
        for session in reversed(list(self.sessions.values())):
            if session.shortcuts and shortcut_id in session.shortcuts:
                return session
        return None


class BarePortal(dbus.service.Object):
    """A desktop object whose portal offers no GlobalShortcuts."""

    def __init__(self, bus):
        super().__init__(bus, DESKTOP_PATH)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        raise dbus.DBusException("no interface %s" % interface, name="org.freedesktop.DBus.Error.UnknownInterface")


class Control(dbus.service.Object):
    def __init__(self, bus, portal, answers):
        super().__init__(bus, CONTROL_PATH)
        self.portal = portal
        self.answers = answers

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.portal.calls if self.portal else [])

    @dbus.service.method(CONTROL, in_signature="ssu", out_signature="")
    def Answer(self, method, kind, code):
        if method not in self.answers.kinds or kind not in ("respond", "hang", "error", "hold"):
            raise dbus.DBusException("no answer %s for %s" % (kind, method))
        self.answers.kinds[str(method)] = (str(kind), int(code))

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def Release(self):
        held, self.portal.held = self.portal.held, []
        for request, code, results in held:
            self.portal.respond_later(request, code, results)
        return len(held)

    @dbus.service.method(CONTROL, in_signature="as", out_signature="")
    def Refuse(self, ids):
        self.answers.refused = {str(i) for i in ids}

    @dbus.service.method(CONTROL, in_signature="s", out_signature="b")
    def Activate(self, shortcut_id):
        session = self.portal.session_with(str(shortcut_id)) if self.portal else None
        if session is None:
            return False
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        self.portal.Activated(dbus.ObjectPath(session.path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
        self.portal.Deactivated(dbus.ObjectPath(session.path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
        return True

    @dbus.service.method(CONTROL, in_signature="s", out_signature="b")
    def EndSession(self, shortcut_id):
        session = self.portal.session_with(str(shortcut_id)) if self.portal else None
        if session is None:
            return False
        session.Closed(dbus.Dictionary({}, signature="sv"))
        session.end()
        return True

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Sessions(self):
        sessions = self.portal.sessions if self.portal else {}
        return json.dumps({path: s.shortcuts for path, s in sessions.items()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True, help="the bus to serve on")
    parser.add_argument("--without-global-shortcuts", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    answers = Answers()
    if args.without_global_shortcuts:
        BarePortal(bus)
        portal = None
    else:
        portal = Portal(bus, answers)
    Control(bus, portal, answers)
    name = dbus.service.BusName(DESKTOP, bus, do_not_queue=True)  # noqa: F841 (owned while it lives)
    loop = GLib.MainLoop()
    # Ends with its bus: the test's daemon going away ends the stand-in too.
    bus.call_on_disconnection(lambda _: loop.quit())
    print("ready", flush=True)
    loop.run()
    # The bus is gone: releasing the name on the way out would only fail.
    os._exit(0)


if __name__ == "__main__":
    main()
