// A socket.io server over HTTPS on 127.0.0.1 for the signaling tests.
// Usage: node room.js <cert.pem> <key.pem> <ping interval ms> <ping timeout ms> [settings.json]
// Prints "listening <port>" once it accepts connections.
//
// Without settings only the token "good-token" passes the middleware and a
// client steers the server with "script" ("stall" stops reading the
// connection for good). With settings it is a signaling
// room: the tokens of "endpoints" name the two endpoints of "room" (or of
// the endpoint's own "room", so that each access of a pair has its room),
// and it answers join, sync, send and ack, relaying each sent message to the
// other endpoint of the same room live and in its catch-up until that
// endpoint acknowledges it.
// Further settings make it misbehave:
//   refuse: true             the middleware refuses every token
//   join: "silent" | "two-values" | {member: value}   the join's acknowledgement
//   staleAck: true           after the join's acknowledgement, one more for its id
//   silent: [names]          requests left unacknowledged
//   sync: [message]          extra messages of the catch-up
//   events: [name]           "closed", "peer-disconnected" or "disconnect" at the catch-up
//   live: [text]             raw message texts sent at the catch-up, each after
//                            the acknowledgement of the one before
//   stall: count             at the catch-up, stops reading the connection and
//                            sends count Engine.IO pings, then the first live
//                            text; a line "drop" on standard input then drops
//                            every stalled connection
// It prints "join|sync|send|ack <endpoint> ..." for each request it hears and
// "disconnect <endpoint>" when a connection ends.
'use strict';
const fs = require('fs');
const https = require('https');
const { Server } = require('socket.io');

const [cert, key, pingInterval, pingTimeout, settingsFile] = process.argv.slice(2);
const settings = settingsFile ? JSON.parse(fs.readFileSync(settingsFile, 'utf8')) : null;
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
const io = new Server(server, {
  transports: ['websocket'],
  pingInterval: Number(pingInterval),
  pingTimeout: Number(pingTimeout),
  maxHttpBufferSize: 1e6,
});

function report(line) {
  process.stdout.write(`${line}\n`);
}

io.use((socket, next) => {
  const token = socket.handshake.auth && socket.handshake.auth.token;
  if (!settings && token === 'good-token') return next();
  if (settings && !settings.refuse && settings.endpoints[token]) return next();
  next(new Error('token refused'));
});

// The WebSocket under the socket stops reading; what the client sends then
// stays in its own buffers.
function stopReading(socket) {
  socket.conn.transport.socket.pause();
}

function scripted(socket) {
  socket.on('echo', (value, ack) => ack({ success: true, data: value }));
  socket.on('script', (what, ack) => {
    switch (what) {
      case 'event': socket.emit('signaling:message', { sequence: 1, text: 'hello' }); break;
      case 'big': socket.emit('big', 'x'.repeat(300 * 1024)); break;
      case 'disconnect': setImmediate(() => socket.disconnect(true)); break;
      case 'stall': stopReading(socket); break;
      case 'two-values': ack('first', 'second'); return;
      case 'silent': return;  // no acknowledgement
    }
    ack({ success: true });
  });
}

// Connections that stopped reading, until "drop" comes on standard input.
const stalled = [];
if (settings && settings.stall) {
  require('readline').createInterface({ input: process.stdin }).on('line', (line) => {
    if (line.trim() !== 'drop') return;
    for (const socket of stalled.splice(0)) socket.conn.transport.socket.terminate();
  });
}

// Messages each endpoint of each room has not acknowledged yet, in the
// order sent, and the joined connections, both by room and endpoint.
const unacknowledged = new Map();
const joined = new Map();
let sequence = 0;

function room(socket) {
  const named = settings.endpoints[socket.handshake.auth.token];
  const own = named.room || settings.room;
  const endpoint = `${own.roomId} ${named.endpoint}`;
  const peer = `${own.roomId} ${named.peer}`;
  const silent = new Set(settings.silent || []);
  const live = [...(settings.live || [])];
  let joinAckId = null;
  if (!unacknowledged.has(endpoint)) unacknowledged.set(endpoint, []);

  // The id of the join's acknowledgement, for a stale one later.
  socket.conn.on('packet', (packet) => {
    const join = packet.type === 'message' && /^2(\d+)\["signaling:join"/.exec(packet.data);
    if (join) joinAckId = join[1];
  });

  // Raw, so that numbers keep the form the test wrote them in.
  function sendLive() {
    if (live.length > 0) socket.conn.write(`2["signaling:message",${live.shift()}]`);
  }

  function answer(name, ack, data) {
    if (!silent.has(name)) ack({ success: true, data });
  }

  socket.on('signaling:join', (payload, ack) => {
    report(`join ${named.endpoint}`);
    const data = { roomId: own.roomId, endpointId: named.endpoint, peerEndpointId: named.peer,
                   generation: own.generation };
    if (settings.join === 'silent') return;
    if (settings.join === 'two-values') return ack({ success: true, data }, 'second');
    joined.set(endpoint, socket);
    ack({ success: true, data: Object.assign(data, settings.join || {}) });
    if (settings.staleAck && joinAckId !== null) socket.conn.write(`3${joinAckId}[{"success":false}]`);
  });

  socket.on('signaling:sync', (payload, ack) => {
    report(`sync ${named.endpoint}`);
    for (const name of settings.events || []) {
      if (name === 'disconnect') {
        socket.disconnect(true);
        return;
      }
      socket.emit(`signaling:${name}`);
    }
    if (settings.stall) {
      stopReading(socket);
      for (let ping = 0; ping < settings.stall; ++ping) socket.conn.sendPacket('ping');
      if (live.length > 0) socket.conn.write(`2["signaling:message",${live.shift()}]`);
      stalled.push(socket);
      return;
    }
    sendLive();
    answer('sync', ack, { messages: [...unacknowledged.get(endpoint), ...(settings.sync || [])] });
  });

  socket.on('signaling:send', (payload, ack) => {
    report(`send ${named.endpoint} ${payload.type} ${payload.messageId}`);
    const message = { roomId: own.roomId, generation: own.generation,
                      fromEndpointId: named.endpoint, sequence: ++sequence, messageId: payload.messageId,
                      type: payload.type, payload: payload.payload };
    if (!unacknowledged.has(peer)) unacknowledged.set(peer, []);
    unacknowledged.get(peer).push(message);
    const other = joined.get(peer);
    if (other) other.emit('signaling:message', message);
    answer('send', ack, { accepted: true });
  });

  socket.on('signaling:ack', (payload, ack) => {
    report(`ack ${named.endpoint} ${payload.messageId}`);
    const waiting = unacknowledged.get(endpoint);
    const index = waiting.findIndex((message) => message.messageId === payload.messageId);
    if (index >= 0) waiting.splice(index, 1);
    answer('ack', ack, { accepted: true });
    sendLive();
  });

  socket.on('disconnect', () => {
    if (joined.get(endpoint) === socket) joined.delete(endpoint);
    report(`disconnect ${named.endpoint}`);
  });
}

io.on('connection', (socket) => (settings ? room(socket) : scripted(socket)));

// ROOM_PORT picks the port (a private network namespace may take 443).
server.listen(Number(process.env.ROOM_PORT || 0), '127.0.0.1', () => {
  report(`listening ${server.address().port}`);
});
