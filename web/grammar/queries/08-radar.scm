; Radar
(radar_axis
  name: (radar_identifier) @variable)
(radar_detailed_entry
  axis: (radar_identifier) @variable)
(radar_curve
  name: (radar_identifier) @function)
(radar_option
  name: (radar_option_name) @property)
[
  (radar_title_text)
  (radar_accessibility_text)
  (radar_accessibility_block)
] @string
(radar_number) @number
(radar_boolean) @boolean
(radar_graticule) @constant

