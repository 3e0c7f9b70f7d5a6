// A script's text made fit to stand inside a page's <script> element.
'use strict';
const vm = require('vm');

// A script element's text may hold no "<!--", "<script" or "</script" (in
// any case): the first two put the HTML parser in the states where a later
// "</script" no longer ends the element, the last ends it. In the strings,
// regular expressions, templates and comments where such text can be, "<"
// is written "\x3C", which means "<" in each of them (a regular expression
// matches as before; only its source text shows the escape). A "<" escaped
// already ("\<", the same "<" in a string or in a regular expression without
// the u flag) gives up its backslash for it. Anywhere else, in an expression
// such as `a<script`, the rewrite would not parse: that is refused, not
// written. `name` names the script in the error.
function scriptText(text, name = 'script') {
  const escaped = text.replace(/(\\*)<(?=!--|\/?script)/gi, (all, backslashes) =>
    backslashes.slice(backslashes.length % 2) + '\\x3C');
  if (escaped !== text) {
    try {
      new vm.Script(escaped, { filename: name });
    } catch (e) {
      throw new Error(`${name}: "<!--", "<script" or "</script" outside a string, regular ` +
                      `expression or comment, where it cannot be escaped (${e.message})`);
    }
  }
  return escaped;
}

module.exports = { scriptText };
