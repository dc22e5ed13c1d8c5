// English texts of the sample diagrams and the documentation link, each under its catalogue key.

export const m = {
  samples_title: () => 'Sample Diagrams',
  samples_choose_example: ({ sample }: { sample: string }) => `Choose a ${sample} example`,
  action_docs: () => 'Docs',
  docs_view_for_type: ({ type }: { type: string }) => `View documentation for ${type} diagram`,
};
