// The notification chime: three rising sine notes, made on the spot so no sound file is needed.

let context: AudioContext | null = null;

export function playNotificationSound(): void {
  try {
    const Ctor =
      window.AudioContext ??
      (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) return;
    context ??= new Ctor();
    const ctx = context;
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.connect(gain);
    gain.connect(ctx.destination);
    const start = ctx.currentTime;
    oscillator.type = 'sine';
    oscillator.frequency.setValueAtTime(880, start);
    oscillator.frequency.setValueAtTime(1108.73, start + 0.1);
    oscillator.frequency.setValueAtTime(1318.51, start + 0.2);
    gain.gain.setValueAtTime(0.3, start);
    gain.gain.exponentialRampToValueAtTime(0.01, start + 0.4);
    oscillator.start(start);
    oscillator.stop(start + 0.4);
  } catch {
    // A page that may not play sound simply stays quiet.
  }
}
