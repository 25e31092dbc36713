// The page both the floor and the program load. It reports its load event,
// waits for the bench to say go (so that memory and idle are measured on a
// quiet page), then times page calls and, in the program, the update chunk
// path. Reports are POSTs to the page's own host.
'use strict';
(() => {
  const report = (kind, data) =>
    fetch('/__bench/report?kind=' + kind, {method: 'POST', body: JSON.stringify(data)});
  const api = () => window.__FW__;
  // The program: a cheap admitted command. The floor: a raw fetch to its scheme.
  const call = () => api()
    ? api().core.invoke('velko_app_ready')
    : fetch('floor://localhost/call', {method: 'POST', body: '{}'}).then((r) => r.json());

  // Both ways of calling are warmed up first, so that the engine's compilers
  // have done with either before the clock starts, and each is timed long
  // enough that a moment's disturbance of the machine weighs little.
  async function roundTrips() {
    const inFlight = () => Promise.all(Array.from({length: 64}, call));
    for (let i = 0; i < 500; ++i) await call();
    for (let b = 0; b < 40; ++b) await inFlight();
    const sequential = 2000;
    let t = performance.now();
    for (let i = 0; i < sequential; ++i) await call();
    const seq = (performance.now() - t) * 1000 / sequential;
    const batches = 200;
    t = performance.now();
    for (let b = 0; b < batches; ++b) await inFlight();
    const par = (performance.now() - t) * 1000 / (batches * 64);
    return {seq, par};
  }

  // The bench's data: `count` chunks of 1 MiB from xorshift32 seeded with 13,
  // the same bytes the bench gives `base64 -d`, each base64 on its own.
  function chunks(count) {
    let x = 13;
    const out = [];
    for (let c = 0; c < count; ++c) {
      const bytes = new Uint8Array(1 << 20);
      for (let i = 0; i < bytes.length; ++i) {
        x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
        bytes[i] = x & 255;
      }
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      out.push(btoa(text));
    }
    return out;
  }

  async function update(count) {
    try {
      const path = await api().core.invoke('velko_update_begin', {filename: 'bench-update.deb', total: count << 20});
      const data = chunks(count);
      const t = performance.now();
      let received = 0;
      for (const chunk of data) received = await api().core.invoke('velko_update_chunk', {data: chunk});
      return {ms: performance.now() - t, received, path};
    } catch (e) {
      return {error: String(e)};
    }
  }

  window.addEventListener('load', async () => {
    const t = performance.timeOrigin + performance.now();
    await report('load', {t, href: location.href, program: !!api()});
    const go = await (await fetch('/__bench/go')).json();
    if (go.calls) await report('calls', await roundTrips());
    if (go.update && api()) await report('update', await update(go.update));
    await report('done', {});
  });
})();
