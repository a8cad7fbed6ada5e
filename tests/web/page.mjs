// What the three engines' pages share: evaluation as JSON, waiting for a condition, and a
// bound on how long a browser may take to answer a command.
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

export const commandTimeoutMs = 90000;

// `promise`, or an error naming `what` once the browser has taken too long to answer.
export function answered(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`the browser did not answer ${what} in ${commandTimeoutMs / 1000} s`)), commandTimeoutMs);
    timer.unref();
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
