// The shape of the page scripts under web/assets: per page, state.js, then
// pure modules, then feature controllers (modules that export `install`),
// then main.js, each importing only from those before it; no import cycle;
// every controller known as one and installed by main.js; and nothing
// exported that no other module and no test imports.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ASSETS = join(ROOT, "web/assets");
const TESTS = join(ROOT, "tests/web");

function scripts(dir) {
  return readdirSync(dir, { recursive: true })
    .filter((name) => /\.m?js$/.test(name))
    .map((name) => join(dir, name));
}

const IMPORT = /^(?:import|export)\s+(?:([\s\S]*?)\s+from\s+)?"([^"]+)";/gm;
const DECLARED_EXPORT = /^export\s+(?:async\s+)?(?:function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/gm;

// Each file's imports: `{ target, names }` with the names it takes.
function importsOf(file) {
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(IMPORT)]
    .filter((match) => match[2].startsWith("."))
    .map((match) => {
      const clause = match[1] ?? "";
      const braces = /\{([^}]*)\}/.exec(clause);
      const names = braces
        ? braces[1]
            .split(",")
            .map((part) => part.trim().split(/\s+as\s+/)[0])
            .filter(Boolean)
        : [];
      return { target: resolve(dirname(file), match[2]), names, whole: /\*/.test(clause) };
    });
}

function exportsOf(file) {
  return [...readFileSync(file, "utf8").matchAll(DECLARED_EXPORT)].map((match) => match[1]);
}

const modules = scripts(ASSETS);
const graph = new Map(modules.map((file) => [file, importsOf(file)]));
const name = (file) => relative(ASSETS, file);
const isController = (file) => exportsOf(file).includes("install");

// The first cycle found, as a list of files that ends where it began.
function findCycle() {
  const state = new Map();
  const path = [];
  function visit(file) {
    state.set(file, "open");
    path.push(file);
    for (const { target } of graph.get(file) ?? []) {
      if (state.get(target) === "open") return [...path.slice(path.indexOf(target)), target];
      if (!state.has(target)) {
        const cycle = visit(target);
        if (cycle) return cycle;
      }
    }
    path.pop();
    state.set(file, "done");
    return null;
  }
  for (const file of modules) {
    if (state.has(file)) continue;
    const cycle = visit(file);
    if (cycle) return cycle;
  }
  return null;
}

describe("page scripts", () => {
  test("every import names an existing module", () => {
    const missing = [...graph].flatMap(([file, imports]) =>
      imports.filter(({ target }) => !graph.has(target)).map(({ target }) => `${name(file)} -> ${name(target)}`),
    );
    assert.deepEqual(missing, []);
  });

  test("no import cycle", () => {
    const cycle = findCycle();
    assert.equal(cycle, null, cycle && `cycle: ${cycle.map(name).join(" -> ")}`);
  });

  test("layers: shared, then state, pure modules, controllers and main", () => {
    const faults = [];
    for (const [file, imports] of graph) {
      const own = name(file);
      for (const { target } of imports) {
        const other = name(target);
        if (other.endsWith("/main.js")) faults.push(`${own} imports ${other}`);
        if (own.startsWith("shared/") && !other.startsWith("shared/")) faults.push(`${own} imports ${other}`);
        if (own.endsWith("/state.js") && !other.startsWith("shared/")) faults.push(`${own} imports ${other}`);
        // Controllers meet only in main.js, which wires them.
        if (isController(target) && !own.endsWith("/main.js")) faults.push(`${own} imports controller ${other}`);
        if (dirname(own) !== dirname(other) && !other.startsWith("shared/")) faults.push(`${own} imports ${other}`);
      }
    }
    assert.deepEqual(faults, []);
  });

  // A module that listens to the page's elements or to the host is a
  // controller, so the layers above know it as one; state kept at module
  // level lives in the page's state.js alone.
  test("listeners live in controllers, module state in state.js", () => {
    const LISTENS = /\b(?:els\.\w+\??\.addEventListener|host\.listen(?:ForWindow)?)\(/;
    const MODULE_STATE = /^(?:let|var)\s/m;
    const faults = [];
    for (const file of modules) {
      const own = name(file);
      const text = readFileSync(file, "utf8");
      const exempt = own.startsWith("shared/") || /\/(?:main|state)\.js$/.test(own) || isController(file);
      if (!exempt && LISTENS.test(text)) faults.push(`${own} listens but exports no install`);
      if (!own.endsWith("/state.js") && MODULE_STATE.test(text)) faults.push(`${own} keeps module-level state`);
    }
    assert.deepEqual(faults, []);
  });

  test("every controller is installed by its page's main.js", () => {
    const uninstalled = modules
      .filter(isController)
      .filter((file) => !(graph.get(join(dirname(file), "main.js")) ?? []).some(({ target }) => target === file))
      .map(name);
    assert.deepEqual(uninstalled, []);
  });

  test("every export is imported by another module or a test", () => {
    const taken = new Map();
    for (const file of [...modules, ...scripts(TESTS)]) {
      for (const { target, names, whole } of importsOf(file)) {
        if (!taken.has(target)) taken.set(target, new Set());
        for (const taken_name of whole ? exportsOf(target) : names) taken.get(target).add(taken_name);
      }
    }
    const unused = modules.flatMap((file) =>
      exportsOf(file)
        .filter((exported) => !taken.get(file)?.has(exported))
        .map((exported) => `${name(file)}: ${exported}`),
    );
    assert.deepEqual(unused, []);
  });
});
