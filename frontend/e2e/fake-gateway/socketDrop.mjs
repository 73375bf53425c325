// A link to every client broken during a turn: the sockets drop without a closing handshake (the
// clients see 1006) and every upgrade is refused until the turn has ended, so what the turn
// pushes meanwhile, its end marker included, reaches nobody. The clients' reconnects then find
// the turn over, as after a network outage.

/** `clients`: the hub's open sockets (connection id → { ws, … }). */
export function createSocketDrop(clients) {
  let down = false;
  return {
    /** Whether upgrades are refused. */
    get down() {
      return down;
    },
    drop() {
      down = true;
      for (const c of clients.values()) c.ws.terminate();
    },
    restore() {
      down = false;
    },
  };
}
