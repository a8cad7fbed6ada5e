// What the three engines' pages share: evaluation as JSON, waiting for a condition.
// `code` is any script; its last expression's value, awaited, comes back.
export function wrapped(code) {
  return `(async () => JSON.stringify(await eval(${JSON.stringify(code)})) ?? 'null')()`;
}

export function pageBase(evaluateJson) {
  return {
    async evaluate(code) {
      return JSON.parse(await evaluateJson(code));
    },
    async waitFor(code, timeoutMs) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await this.evaluate(code).catch(() => undefined);
        if (value) return value;
        if (Date.now() > end) throw new Error('timed out waiting for ' + code);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
  };
}
