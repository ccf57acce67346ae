// A socket.io server over HTTPS on 127.0.0.1 for the signaling tests.
// Usage: node room.js <cert.pem> <key.pem> <ping interval ms> <ping timeout ms>
// Prints "listening <port>" once it accepts connections. Only the token
// "good-token" passes the middleware. A client steers it with "script".
'use strict';
const fs = require('fs');
const https = require('https');
const { Server } = require('socket.io');

const [cert, key, pingInterval, pingTimeout] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
const io = new Server(server, {
  transports: ['websocket'],
  pingInterval: Number(pingInterval),
  pingTimeout: Number(pingTimeout),
  maxHttpBufferSize: 1e6,
});

io.use((socket, next) => {
  if (socket.handshake.auth && socket.handshake.auth.token === 'good-token') return next();
  next(new Error('token refused'));
});

io.on('connection', (socket) => {
  socket.on('echo', (value, ack) => ack({ success: true, data: value }));
  socket.on('script', (what, ack) => {
    switch (what) {
      case 'event': socket.emit('signaling:message', { sequence: 1, text: 'hello' }); break;
      case 'big': socket.emit('big', 'x'.repeat(300 * 1024)); break;
      case 'disconnect': setImmediate(() => socket.disconnect(true)); break;
      case 'two-values': ack('first', 'second'); return;
      case 'silent': return;  // no acknowledgement
    }
    ack({ success: true });
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
