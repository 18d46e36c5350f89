// JavaScript library of the web build (linked with --js-library): SDL2's audio calls two of
// emscripten's helpers, which only emscripten's own SDL2 port would pull into the page; the
// entry calls elimia_js_keep_sdl_helpers once so that they are linked.
mergeInto(LibraryManager.library, {
  elimia_js_keep_sdl_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  elimia_js_keep_sdl_helpers: function() {},
});
