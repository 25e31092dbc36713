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

  async function roundTrips() {
    for (let i = 0; i < 200; ++i) await call();
    const sequential = 1000;
    let t = performance.now();
    for (let i = 0; i < sequential; ++i) await call();
    const seq = (performance.now() - t) * 1000 / sequential;
    const batches = 40;
    t = performance.now();
    for (let b = 0; b < batches; ++b) await Promise.all(Array.from({length: 64}, call));
    const par = (performance.now() - t) * 1000 / (batches * 64);
    return {seq, par};
  }

  async function update(count) {
    const chunks = [];
    for (let i = 0; i < count; ++i) chunks.push(await (await fetch('/__bench/chunk?i=' + i)).text());
    try {
      await api().core.invoke('velko_update_begin', {filename: 'bench-update.deb', total: 0});
      const t = performance.now();
      let received = 0;
      for (const data of chunks) received = await api().core.invoke('velko_update_chunk', {data});
      return {ms: performance.now() - t, received};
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
