// A minimal stand-in for the DOM parts the page scripts touch: a tree of
// elements with classes, attributes, text, listeners and focus, found by
// id or by one simple selector (".class", "#id", "tag" or a list of them).

class FakeClassList {
  constructor() {
    this.names = new Set();
  }
  add(...names) {
    for (const name of names) this.names.add(name);
  }
  remove(...names) {
    for (const name of names) this.names.delete(name);
  }
  contains(name) {
    return this.names.has(name);
  }
  toggle(name, force) {
    const on = force === undefined ? !this.names.has(name) : Boolean(force);
    if (on) this.names.add(name);
    else this.names.delete(name);
    return on;
  }
}

function matches(element, selector) {
  return selector.split(",").some((one) => {
    const part = one.trim();
    if (part.startsWith(".")) return element.classList.contains(part.slice(1));
    if (part.startsWith("#")) return element.id === part.slice(1);
    return element.tagName === part.toUpperCase();
  });
}

export class FakeElement {
  constructor(tagName, ownerDocument) {
    this.tagName = tagName.toUpperCase();
    this.ownerDocument = ownerDocument;
    this.parentNode = null;
    this.classList = new FakeClassList();
    this.attributes = new Map();
    this.children = [];
    this.listeners = new Map();
    this.style = {};
    this.dataset = {};
    this.textContent = "";
    this.id = "";
    this.value = "";
    this.disabled = false;
  }
  set className(value) {
    this.classList = new FakeClassList();
    this.classList.add(...String(value).split(/\s+/).filter(Boolean));
  }
  get className() {
    return [...this.classList.names].join(" ");
  }
  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }
  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }
  removeAttribute(name) {
    this.attributes.delete(name);
  }
  replaceChildren(...nodes) {
    for (const child of this.children) child.parentNode = null;
    this.children = [];
    this.append(...nodes);
  }
  append(...nodes) {
    for (const node of nodes) {
      if (node instanceof FakeElement) node.parentNode = this;
      this.children.push(node);
    }
  }
  remove() {
    if (!this.parentNode) return;
    this.parentNode.children = this.parentNode.children.filter((child) => child !== this);
    this.parentNode = null;
  }
  *descendants() {
    for (const child of this.children) {
      if (!(child instanceof FakeElement)) continue;
      yield child;
      yield* child.descendants();
    }
  }
  querySelectorAll(selector) {
    return [...this.descendants()].filter((element) => matches(element, selector));
  }
  querySelector(selector) {
    return this.querySelectorAll(selector)[0] ?? null;
  }
  closest(selector) {
    for (let element = this; element; element = element.parentNode) if (matches(element, selector)) return element;
    return null;
  }
  focus() {
    this.ownerDocument.activeElement = this;
  }
  scrollIntoView() {}
  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }
  // Calls the listeners of `event.type`; tells whether the default action
  // was prevented.
  dispatch(type, fields = {}) {
    let prevented = false;
    const event = {
      type,
      target: this,
      ...fields,
      preventDefault() {
        prevented = true;
      },
    };
    for (const listener of this.listeners.get(type) ?? []) listener(event);
    return prevented;
  }
  click() {
    return this.dispatch("click");
  }
}

export class FakeDocument {
  constructor() {
    this.documentElement = new FakeElement("html", this);
    this.body = new FakeElement("body", this);
    this.documentElement.append(this.body);
    this.activeElement = this.body;
    this.focused = true;
    this.listeners = new Map();
  }
  createElement(tagName) {
    return new FakeElement(tagName, this);
  }
  createElementNS(namespace, tagName) {
    return new FakeElement(tagName, this);
  }
  getElementById(id) {
    return this.documentElement.querySelector(`#${id}`);
  }
  querySelector(selector) {
    return this.documentElement.querySelector(selector);
  }
  hasFocus() {
    return this.focused;
  }
  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }
}

// Builds `{tag, id, className, children}` descriptions under `parent`.
export function build(doc, parent, descriptions) {
  for (const { tag = "div", id = "", className = "", children = [] } of descriptions) {
    const element = doc.createElement(tag);
    element.id = id;
    if (className) element.className = className;
    parent.append(element);
    build(doc, element, children);
  }
  return parent;
}
