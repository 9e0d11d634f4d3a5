// Found first when the editor's sources compile (CMakeLists.txt): the editor reads only
// the meter levels and the parameters, so the JSON library must not reach it through a header.
#error "the JSON library reached an editor source: keep it out of plugin/processor.h and the editor's headers"
