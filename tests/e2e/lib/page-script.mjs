// Page-side helpers for driving a page through script (the desktop test hook): find controls the way
// a person names them (a button's text or accessible name, a field's label) and use them. The
// helpers are sent with every script.
export const pageHelpers = `
  const norm = (text) => String(text ?? "").replace(/\\s+/g, " ").trim();
  const nameOf = (el) => norm(el.getAttribute("aria-label") || el.textContent);
  const visible = (el) => !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length);
  const button = (name) => [...document.querySelectorAll("button, [role=button], input[type=submit]")]
    .find((el) => visible(el) && (nameOf(el) === name || norm(el.value) === name));
  const control = (label) => {
    const byAria = document.querySelector(\`[aria-label="\${label}"]\`);
    if (byAria) return byAria;
    const tag = [...document.querySelectorAll("label")].find((el) => norm(el.textContent).startsWith(label));
    return tag && (tag.control || tag.querySelector("input, select, textarea"));
  };
  const click = (name) => { const el = button(name); if (!el) throw new Error("no button " + name); if (el.disabled) throw new Error("button disabled: " + name); el.click(); return true; };
  const setValue = (el, value) => {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const choose = (label, optionText) => {
    const el = control(label); if (!el) throw new Error("no field " + label);
    const option = [...el.options].find((o) => norm(o.textContent) === optionText); if (!option) throw new Error("no option " + optionText);
    setValue(el, option.value); return true;
  };
  const fill = (label, text) => { const el = control(label); if (!el) throw new Error("no field " + label); setValue(el, text); return true; };
  const hasText = (text) => norm(document.body.innerText).includes(text);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const watch = (text) => {
    let seen = norm(document.body.innerText).includes(text);
    const observer = new MutationObserver(() => { if (!seen && norm(document.body.innerText).includes(text)) seen = true; });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    return () => { if (seen) observer.disconnect(); return seen; };
  };
  const until = async (what, probe, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) { const value = probe(); if (value) return value; if (Date.now() > end) throw new Error("timed out waiting for " + what); await sleep(100); }
  };
`;

/** A script body: the helpers, then `code` (which may await and should return a JSON-able value). */
export const withHelpers = (code) => `${pageHelpers}\n${code}`;
