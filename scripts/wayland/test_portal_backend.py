#!/usr/bin/python3
"""Test-only ScreenCast backend for xdg-desktop-portal on the Wayland rig.

It sits behind the real portal frontend (org.freedesktop.impl.portal.ScreenCast
as org.freedesktop.impl.portal.desktop.kestrumtest, chosen by
portals/kestrumtest.portal), answers without a dialog, and serves a known
picture as a real PipeWire Video/Source node: colour blocks, KESTRUM_TEST_CAST
(WIDTHxHEIGHT, default 800x450) pixels, BGRx. Block (i, j) of 8 columns and 5
rows has red 32i+16, green 48j+24, blue 20(i+j)+40; pixel (x, y) lies in
block (8x // WIDTH, 5y // HEIGHT). Tests compute the same picture.

A counting stream (30 frames a second) is black but for its top row of
blocks, which holds the frame's number (0, 1, 2, ... modulo 64) in binary,
the most significant bit leftmost: block i of the row is white where bit 7-i
is set, black where not.

A window stream (SelectSources types 2) is the still picture too, unless a
test has named a window source program (tests/support/wayland/
test_cast_source): then the same blocks come from it, drawn at the window's
size (at first that of the other streams), 30 frames a second, and the
window can change size and stop sending.

A SelectSources with persist_mode gets, in its session's Start results, that
persist_mode and restore data ('kestrumtest', 1, 'monitor-0'), which the
frontend keeps behind the restore token it gives the application.

Tests steer it on the session bus: org.kestrum.test.PortalBackend at
/org/kestrum/test/PortalBackend:
  SetSourceTypes(u)          the AvailableSourceTypes it offers (default 3)
  SetNextResponse(s, u)      the next call of that method answers this code
  Hang(s)                    the next call of that method never answers
  SetCounter(b)              streams started from now on count their frames
                             (see below) instead of showing one still picture
  CloseStreams()             every running stream stops
  RefuseRestore(b)           a Start whose SelectSources brought restore
                             data fails (2), as for a revoked token
  SetWindowSource(s)         window streams from now on come from this
                             program ('' for the still picture again)
  SetWindowMotion(b)         window streams started from now on slide their
                             blocks every frame (benchmarks)
  ResizeWindows(u, u)        window streams change to this size, and later
                             ones start at it
  PauseWindows(b)            window streams send no frame until resumed, as
                             a desktop that sends frames only on change
  ShowMarker()               window streams turn white from their next frame
  Reset()                    back to the defaults
  Calls() -> s               JSON list of {method, options} received so far
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)

IMPL = 'org.freedesktop.impl.portal.ScreenCast'
SESSION = 'org.freedesktop.impl.portal.Session'
CONTROL = 'org.kestrum.test.PortalBackend'
WIDTH, HEIGHT = (int(v) for v in os.environ.get('KESTRUM_TEST_CAST', '800x450').split('x'))
COLUMNS, ROWS = 8, 5

bus = dbus.SessionBus()
state = {'source_types': 3, 'next_response': {}, 'hang': set(), 'calls': [], 'counter': False,
         'window_source': None, 'refuse_restore': False, 'window_size': (WIDTH, HEIGHT), 'window_moving': False}
sessions = {}
workdir = tempfile.mkdtemp(prefix='kestrum-test-cast-')


def block_colour(i, j):
    return ((32 * i + 16) & 255, (48 * j + 24) & 255, (20 * (i + j) + 40) & 255)


def frame_bytes(width, height):
    """One BGRx frame of the pattern at this size."""
    columns = [COLUMNS * x // width for x in range(width)]
    rows = []
    for j in range(ROWS):
        row = bytearray()
        for i in columns:
            r, g, b = block_colour(i, j)
            row += bytes((b, g, r, 255))
        rows.append(bytes(row))
    return b''.join(rows[ROWS * y // height] for y in range(height))


def write_frame():
    """One BGRx frame of the pattern, as raw bytes in a file."""
    path = os.path.join(workdir, 'frame.bgrx')
    with open(path, 'wb') as f:
        f.write(frame_bytes(WIDTH, HEIGHT))
    return path


FRAME = write_frame()
RATE = 30
COUNTER_BITS = 6


def counting_pipeline():
    """gst-launch's elements up to the sink for a counting stream: bit k of
    the frame number is a block that blinks (black, white, ...) at RATE / 2^k
    frames a second, so that the row of blocks counts the frames in binary.
    The pipeline's delay grows with the slowest block's frame time: hence
    COUNTER_BITS bits only."""
    bw, bh = WIDTH // COLUMNS, HEIGHT // ROWS
    mix = ['compositor', 'name=mix', 'background=black']
    for k in range(COUNTER_BITS):
        mix.append('sink_%d::xpos=%d' % (k, bw * (COLUMNS - 1 - k)))
    elements = mix + ['!', 'video/x-raw,format=BGRx,width=%d,height=%d,framerate=%d/1' % (WIDTH, HEIGHT, RATE), '!']
    blocks = []
    for k in range(COUNTER_BITS):
        blocks += ['videotestsrc', 'is-live=true', 'pattern=blink', '!',
                   'video/x-raw,format=BGRx,width=%d,height=%d,framerate=%d/%d' % (bw, bh, RATE, 2 ** k), '!',
                   'mix.sink_%d' % k]
    return elements, blocks


def plain(value):
    """D-Bus values as JSON can hold them."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


def node_id(node_name, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        dump = subprocess.run(['pw-dump'], capture_output=True, text=True).stdout or '[]'
        for o in json.loads(dump):
            props = o.get('info', {}).get('props', {}) if isinstance(o.get('info'), dict) else {}
            if o.get('type') == 'PipeWire:Interface:Node' and props.get('node.name') == node_name:
                return o['id']
        time.sleep(0.1)
    return None


class ProcessStream:
    """A stream served by gst-launch."""

    def __init__(self, arguments):
        self.proc = subprocess.Popen(['gst-launch-1.0', '-q'] + arguments, stdout=subprocess.DEVNULL)

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class WindowStream(ProcessStream):
    """A window's stream from the program SetWindowSource named, which
    changes size and pauses when told on its stdin."""

    def __init__(self, program, name, size, moving):
        self.proc = subprocess.Popen([program, name, str(size[0]), str(size[1])] + (['moving'] if moving else []),
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL)

    def tell(self, line):
        if self.running():
            self.proc.stdin.write((line + '\n').encode())
            self.proc.stdin.flush()

    def stop(self):
        self.proc.stdin.close()
        ProcessStream.stop(self)


class Session(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)
        self.path = str(path)
        self.proc = None
        self.types = 1
        self.persist = 0
        self.restored = False

    def stop_stream(self):
        if self.proc:
            self.proc.stop()
            self.proc = None

    @dbus.service.method(SESSION, in_signature='', out_signature='')
    def Close(self):
        state['calls'].append({'method': 'Session.Close', 'options': {}})
        self.stop_stream()
        sessions.pop(self.path, None)
        self.remove_from_connection()


def steered(method, reply_ok):
    """Records the call; True when a hang or a set answer took it over."""
    if method in state['hang']:
        state['hang'].discard(method)
        return True
    code = state['next_response'].pop(method, None)
    if code is not None:
        reply_ok(dbus.UInt32(code), dbus.Dictionary({}, signature='sv'))
        return True
    return False


class Impl(dbus.service.Object):
    @dbus.service.method(IMPL, in_signature='oosa{sv}', out_signature='ua{sv}', async_callbacks=('ok', 'err'))
    def CreateSession(self, handle, session_handle, app_id, options, ok, err):
        state['calls'].append({'method': 'CreateSession', 'options': plain(options)})
        if steered('CreateSession', ok):
            return
        sessions[str(session_handle)] = Session(session_handle)
        ok(dbus.UInt32(0), dbus.Dictionary({'session_id': dbus.String('kestrum-test')}, signature='sv'))

    @dbus.service.method(IMPL, in_signature='oosa{sv}', out_signature='ua{sv}', async_callbacks=('ok', 'err'))
    def SelectSources(self, handle, session_handle, app_id, options, ok, err):
        state['calls'].append({'method': 'SelectSources', 'options': plain(options)})
        if steered('SelectSources', ok):
            return
        session = sessions.get(str(session_handle))
        if session:
            session.types = int(options.get('types', 1))
            session.persist = int(options.get('persist_mode', 0))
            session.restored = 'restore_data' in options
        ok(dbus.UInt32(0), dbus.Dictionary({}, signature='sv'))

    @dbus.service.method(IMPL, in_signature='oossa{sv}', out_signature='ua{sv}', async_callbacks=('ok', 'err'))
    def Start(self, handle, session_handle, app_id, parent_window, options, ok, err):
        state['calls'].append({'method': 'Start', 'options': plain(options)})
        if steered('Start', ok):
            return
        session = sessions.get(str(session_handle))
        if session is None or (session.restored and state['refuse_restore']):
            ok(dbus.UInt32(2), dbus.Dictionary({}, signature='sv'))
            return
        name = 'kestrum-test-cast-%d-%d' % (os.getpid(), len(state['calls']))
        sink = ['pipewiresink', 'mode=provide', 'stream-properties=props,media.class=Video/Source,node.name=%s' % name]
        parse = ['rawvideoparse', 'format=bgrx', 'width=%d' % WIDTH, 'height=%d' % HEIGHT, 'framerate=%d/1' % RATE]
        size = (WIDTH, HEIGHT)
        if session.types == 2 and state['window_source']:
            session.proc = WindowStream(state['window_source'], name, state['window_size'], state['window_moving'])
            size = state['window_size']
        elif state['counter']:
            mix, blocks = counting_pipeline()
            session.proc = ProcessStream(mix + sink + blocks)
        else:
            session.proc = ProcessStream(
                ['filesrc', 'location=' + FRAME, 'blocksize=%d' % (WIDTH * HEIGHT * 4), '!']
                + parse + ['!', 'imagefreeze', 'is-live=true', '!'] + sink)
        nid = node_id(name)
        if nid is None:
            session.stop_stream()
            ok(dbus.UInt32(2), dbus.Dictionary({}, signature='sv'))
            return
        properties = dbus.Dictionary({'size': dbus.Struct(size, signature='ii'),
                                      'source_type': dbus.UInt32(session.types & 3 or 1)}, signature='sv')
        if session.types & 1:
            properties['position'] = dbus.Struct((0, 0), signature='ii')
        stream = dbus.Struct((dbus.UInt32(nid), properties), signature='ua{sv}')
        results = dbus.Dictionary({'streams': dbus.Array([stream], signature='(ua{sv})')}, signature='sv')
        if session.persist:
            # What the frontend keeps behind the token it gives the application,
            # and hands back in the SelectSources of a later session.
            results['persist_mode'] = dbus.UInt32(session.persist)
            restore = ('kestrumtest', dbus.UInt32(1), dbus.String('monitor-0', variant_level=1))
            results['restore_data'] = dbus.Struct(restore, signature='suv')
        ok(dbus.UInt32(0), results)

    def properties(self):
        return {'AvailableSourceTypes': dbus.UInt32(state['source_types']),
                'AvailableCursorModes': dbus.UInt32(3), 'version': dbus.UInt32(4)}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, prop):
        return self.properties()[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


impl = Impl(bus, '/org/freedesktop/portal/desktop')


class Control(dbus.service.Object):
    @dbus.service.method(CONTROL, in_signature='u', out_signature='')
    def SetSourceTypes(self, types):
        state['source_types'] = int(types)
        impl.PropertiesChanged(IMPL, dbus.Dictionary({'AvailableSourceTypes': dbus.UInt32(types)}, signature='sv'),
                               dbus.Array([], signature='s'))

    @dbus.service.method(CONTROL, in_signature='su', out_signature='')
    def SetNextResponse(self, method, code):
        state['next_response'][str(method)] = int(code)

    @dbus.service.method(CONTROL, in_signature='s', out_signature='')
    def Hang(self, method):
        state['hang'].add(str(method))

    @dbus.service.method(CONTROL, in_signature='b', out_signature='')
    def SetCounter(self, counting):
        state['counter'] = bool(counting)

    @dbus.service.method(CONTROL, in_signature='', out_signature='')
    def CloseStreams(self):
        for session in list(sessions.values()):
            session.stop_stream()

    @dbus.service.method(CONTROL, in_signature='b', out_signature='')
    def RefuseRestore(self, refusing):
        state['refuse_restore'] = bool(refusing)

    @dbus.service.method(CONTROL, in_signature='s', out_signature='')
    def SetWindowSource(self, program):
        state['window_source'] = str(program) or None

    @dbus.service.method(CONTROL, in_signature='b', out_signature='')
    def SetWindowMotion(self, moving):
        state['window_moving'] = bool(moving)

    @dbus.service.method(CONTROL, in_signature='uu', out_signature='')
    def ResizeWindows(self, width, height):
        state['window_size'] = (int(width), int(height))
        for session in sessions.values():
            if isinstance(session.proc, WindowStream):
                session.proc.tell('size %d %d' % (width, height))

    @dbus.service.method(CONTROL, in_signature='b', out_signature='')
    def PauseWindows(self, paused):
        for session in sessions.values():
            if isinstance(session.proc, WindowStream):
                session.proc.tell('pause' if paused else 'resume')

    @dbus.service.method(CONTROL, in_signature='', out_signature='')
    def ShowMarker(self):
        for session in sessions.values():
            if isinstance(session.proc, WindowStream):
                session.proc.tell('marker')

    @dbus.service.method(CONTROL, in_signature='', out_signature='')
    def Reset(self):
        self.SetSourceTypes(3)
        state['next_response'].clear()
        state['hang'].clear()
        state['calls'].clear()
        state['counter'] = False
        state['window_source'] = None
        state['refuse_restore'] = False
        state['window_size'] = (WIDTH, HEIGHT)
        state['window_moving'] = False

    @dbus.service.method(CONTROL, in_signature='', out_signature='s')
    def Calls(self):
        return json.dumps(state['calls'])

    @dbus.service.method(CONTROL, in_signature='', out_signature='u')
    def RunningStreams(self):
        return sum(1 for s in sessions.values() if s.proc and s.proc.running())


Control(bus, '/org/kestrum/test/PortalBackend')
# The control name first: once the backend's own name shows, both answer.
control_name = dbus.service.BusName(CONTROL, bus)
impl_name = dbus.service.BusName('org.freedesktop.impl.portal.desktop.kestrumtest', bus)
print('kestrum test portal backend ready: %dx%d' % (WIDTH, HEIGHT), flush=True)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
try:
    loop.run()
finally:
    for s in list(sessions.values()):
        s.stop_stream()
    shutil.rmtree(workdir, ignore_errors=True)
