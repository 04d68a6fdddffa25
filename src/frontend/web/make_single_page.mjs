// Makes kalibagi.html, the page in one file that plays when opened from a file (a phone's
// Downloads, a USB stick, a chat attachment): the site's index.html with its style sheet, its
// scripts, the audio worklet (as a data: URL) and the icon inside, followed by the program as one
// script with its .wasm and data files inside (Emscripten's single-file output). No manifest
// and no service worker: a page from a file cannot be installed.
// Usage: node make_single_page.mjs SITE_DIR SINGLE_FILE_PROGRAM_JS OUT_HTML
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [site, program, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: make_single_page.mjs SITE_DIR PROGRAM_JS OUT_HTML');
  process.exit(2);
}
const read = (name, encoding = 'utf8') => readFileSync(join(site, name), encoding);

// Script text that cannot end its element early or open a comment in it.
function scriptText(text) { return text.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--'); }
function inlineScript(text) { return `<script>${scriptText(text)}</script>`; }

let html = read('index.html');
let replaced = 0;
function replace(pattern, by) {
  if (!pattern.test(html)) throw new Error(`make_single_page: index.html has no ${pattern}`);
  html = html.replace(pattern, () => by);
  ++replaced;
}

replace(/<link rel="manifest"[^>]*>\n?/, '');
replace(/<link rel="apple-touch-icon"[^>]*>\n?/, '');
replace(/<link rel="icon" href="icon-64.png"[^>]*>/,
        `<link rel="icon" href="data:image/png;base64,${read('icon-64.png', null).toString('base64')}" sizes="64x64" type="image/png">`);
replace(/<link rel="stylesheet" href="record.css">/, `<style>\n${read('record.css')}</style>`);
for (const name of ['zip.js', 'record.js', 'hasil.js', 'speech.js', 'install.js']) {
  replace(new RegExp(`<script src="${name.replace('.', '\\.')}"></script>`), inlineScript(read(name)));
}
const worklet = `data:text/javascript;base64,${Buffer.from(read('audio-worklet.js')).toString('base64')}`;
replace(/<script src="page\.js"><\/script>/,
        inlineScript(`window.KalibagiSingleFile = { worklet: ${JSON.stringify(worklet)} };`) + '\n' +
        inlineScript(read('page.js')) + '\n' +
        inlineScript(readFileSync(program, 'utf8')));
if (/<(script|link)[^>]+(src|href)="(?!data:)[^"]+"/.test(html)) {
  throw new Error('make_single_page: a file is still referenced by the page');
}
writeFileSync(out + '.new', html);
renameSync(out + '.new', out);
console.log(`make_single_page: ${out} (${html.length} bytes)`);
